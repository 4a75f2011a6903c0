"""The reading actions of `kalviron catalogue` on a project seeded by
`kalviron project init` from the EGiB sample: a document kept in a content
column read back (progress on standard error, the JSON document alone on
standard output) and moved into the project folder, the path of a file, the
move of a whole project, and deletions (a protocol set completely, a file
named outside the folder left alone), with the exit codes of bad arguments
and failures.

    catalogue_read_cli.py KALVIRON SAMPLES_DIR WORK_DIR
"""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys


def run(*args, expect=0):
    done = subprocess.run(list(args), capture_output=True)
    if done.returncode != expect:
        sys.exit(f"{args}: exit {done.returncode}, expected {expect}\n{done.stdout!r}\n{done.stderr!r}")
    return done


def insert_row(database, insert, columns, content):
    with sqlite3.connect(database) as connection:
        row = insert(connection, columns, content)
    connection.close()
    return row


# The hidden file an --out writes beside its target: ".<name>.kalviron-<hex>.part",
# or ".kalviron-<hex>.part" where the target's name is too long for that.
PART = re.compile(r"/\.([^/\"]*\.)?kalviron-[0-9a-f]{12}\.part\"")


def traced_index(trace, call, fd_of_part):
    """The number of `call` system calls up to and including the first one
    on the hidden file that --out writes before its rename (strace -o lines)."""
    count, part_fd = 0, None
    for line in trace.splitlines():
        found = re.search(r"^\d+ +(\w+)\((.*)\) += (-?\d+)", line)
        if not found:
            continue
        name, args, result = found.groups()
        if name == "openat" and PART.search(args) and part_fd is None:
            part_fd = int(result) if int(result) >= 0 else None
            if call == "openat":
                return count + 1
        if name == call:
            count += 1
            if fd_of_part and part_fd is not None and args.startswith("%d," % part_fd):
                return count
            if fd_of_part and part_fd is not None and args == str(part_fd):
                return count
    sys.exit(f"no {call} of the output's hidden file in the trace:\n{trace[-2000:]}")


def unwritable_outputs(catalogue, work, database, folder, insert):
    """read --out of a document kept in its row, when the output cannot be
    written: exit 1, the system's reason, and that the document now has its
    file in the project folder (the move made first stays, the row names it);
    nothing is left at the output's place, no hidden file beside it."""
    if shutil.which("strace") is None:
        sys.exit("no strace (scripts/install-deps)")
    data = b"PK zalacznik do odczytu " * 20
    unwritable = os.path.join(work, "tylko-odczyt")
    os.makedirs(unwritable)
    # The leak checker cannot work under a tracer.
    env = dict(os.environ, ASAN_OPTIONS=":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"])))
    cases = [
        ("a missing folder", os.path.join(work, "nie-ma", "odczyt.gml"), None,
         "nie ma folderu " + os.path.join(work, "nie-ma")),
        ("a folder without the right to write", os.path.join(unwritable, "odczyt.gml"),
         ("openat", "EACCES") if os.geteuid() == 0 else None,
         "Brak uprawnień do zapisu w folderze " + unwritable),
        ("a full disk at the write", os.path.join(work, "pelny.gml"), ("write", "ENOSPC"),
         "brak miejsca na dysku"),
        ("a failing device at the write", os.path.join(work, "uszkodzony.gml"), ("write", "EIO"),
         "blad odczytu lub zapisu urzadzenia"),
        ("a failing device at the sync", os.path.join(work, "niezsynchronizowany.gml"),
         ("fdatasync", "EIO"), "blad odczytu lub zapisu urzadzenia"),
    ]
    os.chmod(unwritable, 0o555)
    try:
        for k, (what, out, fault, reason) in enumerate(cases):
            name = f"zalacznik-{k}.gml"
            moved = os.path.join(folder, "OPERAT", "wygenerowane", name)
            columns = {"typ_dokumentu": "zewnetrzny", "nazwa": name, "rozszerzenie": ".gml",
                       "storage_type": "blob"}
            prefix = []
            if fault:
                call, error = fault
                # A run of the same read on a row like it tells which call to fail.
                probe = insert(columns, ("dokument_zewnetrzny", data))
                trace = os.path.join(work, "slad.txt")
                subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,write,fdatasync",
                                *catalogue, "read", str(probe), "--out", os.path.join(work, "probny.gml")],
                               capture_output=True, env=env, check=True)
                with open(trace, encoding="utf-8", errors="replace") as handle:
                    index = traced_index(handle.read(), call, call != "openat")
                with sqlite3.connect(database) as connection:
                    connection.execute("DELETE FROM operat_dokumenty WHERE id = ?", (probe,))
                    connection.execute("DELETE FROM operat_dokumenty_tresc WHERE id = ?", (probe,))
                connection.close()
                os.remove(moved)
                os.remove(os.path.join(work, "probny.gml"))
                prefix = ["strace", "-f", "-qq", "-o", os.devnull, "-e",
                          f"inject={call}:error={error}:when={index}"]
            document = insert(columns, ("dokument_zewnetrzny", data))
            done = subprocess.run([*prefix, *catalogue, "read", str(document), "--out", out],
                                  capture_output=True, env=env)
            said = done.stderr.decode()
            assert done.returncode == 1, (what, done.returncode, said)
            assert f"kalviron catalogue: nie można zapisać pliku {out} (" in said, (what, said)
            assert reason in said, (what, reason, said)
            assert ".kalviron-" not in said, (what, said)
            if fault is None:
                # A target the run can tell beforehand it cannot write is
                # refused before the document is moved: nothing changes.
                assert "nie zapisano treści" not in said, (what, said)
                assert not os.path.exists(moved), what
                with sqlite3.connect(database) as connection:
                    kept = connection.execute("SELECT storage_type FROM operat_dokumenty WHERE id = ?",
                                              (document,)).fetchone()
                connection.close()
                assert kept == ("blob",), (what, kept)
                assert not os.path.exists(out), what
                continue
            assert said.endswith(f"nie zapisano treści dokumentu {document} do pliku {out}; dokument ma "
                                 f"teraz swój plik w folderze projektu: {moved}\n"), (what, said)
            with open(moved, "rb") as handle:
                assert handle.read() == data, what
            with sqlite3.connect(database) as connection:
                row = connection.execute("SELECT plik_path, storage_type FROM operat_dokumenty WHERE id = ?",
                                         (document,)).fetchone()
            connection.close()
            assert row == (f"OPERAT/wygenerowane/{name}", "file"), (what, row)
            place = os.path.dirname(out)
            assert not os.path.exists(out), what
            if os.path.isdir(place):
                hidden = [n for n in os.listdir(place) if n.startswith(".kalviron-")]
                assert hidden == [], (what, hidden)
    finally:
        os.chmod(unwritable, 0o755)


def main():
    kalviron, samples, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    database = os.path.join(work, "projekt.sqlite")
    folder = os.path.join(work, "folder_projektu")
    sample = os.path.join(samples, "dane-EGiB.gml")
    projekt_id = int(run(kalviron, "project", "init", database, "--gml", sample, "--folder",
                         os.path.join(work, "pierwotny")).stdout.strip())
    os.makedirs(folder)
    with open(sample, "rb") as handle:
        gml = handle.read()
    pdf = b"%PDF-1.4 zestaw"
    os.makedirs(os.path.join(folder, "PROTOKOLY"))
    os.makedirs(os.path.join(folder, "OPERAT", "kserokopie", "zestaw7"))
    with open(os.path.join(folder, "PROTOKOLY", "zestaw.pdf"), "wb") as handle:
        handle.write(pdf)
    with open(os.path.join(folder, "OPERAT", "kserokopie", "zestaw7", "s1.jpg"), "wb") as handle:
        handle.write(b"jpg")
    outside = os.path.join(work, "cudzy.gml")
    shutil.copy(sample, outside)

    def insert(connection, columns, content=None):
        names = ", ".join(["projekt_id", "_extra"] + list(columns))
        marks = ", ".join(["?"] * (len(columns) + 2))
        row = connection.execute(f"INSERT INTO operat_dokumenty ({names}) VALUES ({marks})",
                                 [projekt_id, "{}"] + list(columns.values())).lastrowid
        if content:
            column, data = content
            connection.execute(f"INSERT INTO operat_dokumenty_tresc (id, {column}) VALUES (?, ?)", (row, data))
        return row

    with sqlite3.connect(database) as connection:
        connection.execute("UPDATE projekty SET folder_path = ? WHERE id = ?", (folder, projekt_id))
        kept = insert(connection, {"typ_dokumentu": "zewnetrzny", "nazwa": "dane-EGiB.gml",
                                   "rozszerzenie": ".gml", "storage_type": "blob"},
                      ("dokument_zewnetrzny", gml))
        other = insert(connection, {"typ_dokumentu": "okladka", "nazwa": "Okladka", "storage_type": "blob"},
                       ("dokument_docx", b"PK okladka"))
        protocols = insert(connection, {"typ_dokumentu": "import_protokol_zestaw", "nazwa": "Zestaw 7",
                                        "storage_type": "file_v2",
                                        "metadane_json": json.dumps({"pdf_path": "PROTOKOLY/zestaw.pdf",
                                                                     "folder_id": "zestaw7"})})
        escaping = insert(connection, {"typ_dokumentu": "zewnetrzny", "nazwa": "cudzy.gml",
                                       "storage_type": "file", "plik_path": "../cudzy.gml"})

    catalogue = [kalviron, "catalogue", "--project", database]

    # Bad arguments: exit 2, nothing on standard output.
    for args in (["read", str(kept)], ["read", "x", "--out", "a"], ["materialize"], ["path"],
                 ["delete", str(kept), "--out", "a"], ["path", str(kept), "--complete"]):
        done = run(*catalogue, *args, expect=2)
        assert done.stdout == b"", (args, done.stdout)

    # Reading the document kept in the database: its bytes in the chosen file,
    # progress on standard error, the JSON document alone on standard output;
    # the content now also lies in the project folder.
    target = os.path.join(work, "odczyt.gml")
    done = run(*catalogue, "read", str(kept), "--out", target, "--json")
    answer = json.loads(done.stdout)
    assert answer == {"plik": target, "rozszerzenie": ".gml", "typ_dokumentu": "zewnetrzny",
                      "rozmiar_bytes": len(gml)}, answer
    with open(target, "rb") as handle:
        assert handle.read() == gml
    progress = [line for line in done.stderr.decode().splitlines() if line.startswith("postęp ")]
    assert progress[0] == "postęp metadata 15%: Pobieram informacje o dokumencie...", progress
    assert progress[-1] == "postęp materialized_done 95%: Dokument zapisany w folderze projektu.", progress
    moved = os.path.join(folder, "OPERAT", "wygenerowane", "dane-EGiB.gml")
    with open(moved, "rb") as handle:
        assert handle.read() == gml
    # Read again: from the file now.
    done = run(*catalogue, "read", str(kept), "--out", target)
    assert "postęp file_done 90%" in done.stderr.decode(), done.stderr
    assert done.stdout.decode() == f"{target}\n", done.stdout
    assert f"kalviron catalogue: {target} (.gml, zewnetrzny, {len(gml)} B)\n" in done.stderr.decode(), done.stderr

    # A document that is not there: exit 1, the file already there untouched.
    done = run(*catalogue, "read", "99999", "--out", target, "--json", expect=1)
    assert "blad" in json.loads(done.stdout), done.stdout
    with open(target, "rb") as handle:
        assert handle.read() == gml

    path = run(*catalogue, "path", str(kept)).stdout.decode()
    assert path == moved + "\n", path
    count = json.loads(run(*catalogue, "--id", str(projekt_id), "materialize", "--json").stdout)
    assert count == {"przeniesiono": 1}, count
    assert os.path.isfile(os.path.join(folder, "OPERAT", "wygenerowane", "Okladka.docx"))
    count = run(*catalogue, "--id", str(projekt_id), "materialize").stdout.decode()
    assert count == "przeniesiono do folderu projektu: 0\n", count

    # Deleting: a protocol set completely, then a row whose file lies outside.
    done = run(*catalogue, "delete", str(protocols), "--complete", "--json")
    assert json.loads(done.stdout) == {"usunieto": True}, done.stdout
    assert not os.path.exists(os.path.join(folder, "PROTOKOLY", "zestaw.pdf"))
    assert not os.path.exists(os.path.join(folder, "OPERAT", "kserokopie", "zestaw7"))
    done = run(*catalogue, "delete", str(escaping))
    assert "[OPERAT] Blad usuwania pliku: ../cudzy.gml" in done.stderr.decode(), done.stderr
    run("cmp", sample, outside)
    run(*catalogue, "delete", str(escaping), expect=1)
    with sqlite3.connect(database) as connection:
        left = sorted(row[0] for row in connection.execute("SELECT id FROM operat_dokumenty"))
    assert left == sorted([kept, other]), left
    unwritable_outputs(catalogue, work, database, folder, lambda columns, content: insert_row(
        database, insert, columns, content))
    print("catalogue read, path, materialize and delete: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
