#!/usr/bin/env python3
"""What a killed run leaves is settled by the next run that finds it, on
the demo's project.

A versioned save killed between its commit and its rename (the history's
last entry names the new version, which waits in a store temporary): a
`catalogue read` or `path` that may write finishes the replacement first and
hands out that version; one that cannot take the writer gate (the database
has a second name) reads the temporary's bytes and says why, and `path`
refuses; the earlier file the replacement kept under its hidden name, whose
bytes the version's archive copy holds, is removed with a note.

A deletion killed before it moved the document's version archive aside: the
next new document given that id moves that folder aside as the deletion
would have, and says so; its own first version has no history to take from
the folder.

  interrupted_runs_check.py KALVIRON SOURCE_DIR WORK_DIR

Exits 77 (skipped) without strace."""
import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys

kalviron, source_dir, work = (os.path.abspath(path) for path in sys.argv[1:4])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import command_runs  # noqa: E402

ARCHIVE = "ARCHIWUM_WERSJI"
SAVED = re.compile(r"^Zapisano dokument ID=(\d+) w bazie projektu", re.MULTILINE)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def sha(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def run(fixture, args, strace=None):
    command = fixture.command(args)
    env = command_runs.traced_env() if strace else dict(os.environ, PROJ_NETWORK="OFF")
    if strace:
        command = ["strace", "-f", "-qq", "-o", os.devnull, *strace, *command]
    return subprocess.run(command, capture_output=True, cwd=fixture.work, env=env, timeout=600)


def row(fixture, dokument_id):
    """The row's file (absolute), its history and its project folder, read
    from a copy of the database so that nothing is written beside it."""
    copy = os.path.join(work, "odczyt")
    shutil.rmtree(copy, ignore_errors=True)
    os.makedirs(copy)
    for suffix in ("", "-wal"):
        if os.path.exists(fixture.database + suffix):
            shutil.copyfile(fixture.database + suffix, os.path.join(copy, "baza.sqlite" + suffix))
    connection = sqlite3.connect(os.path.join(copy, "baza.sqlite"))
    try:
        found = connection.execute(
            "SELECT o.plik_path, p.folder_path, o.metadane_json FROM operat_dokumenty o "
            "JOIN projekty p ON p.id = o.projekt_id WHERE o.id = ?", (dokument_id,)).fetchone()
    finally:
        connection.close()
        shutil.rmtree(copy, ignore_errors=True)
    if found is None:
        return None, [], None
    path, folder, meta = found
    return (os.path.join(folder, path) if path else None), json.loads(meta or "{}").get("historia_wersji", []), folder


def kept_earlier(path):
    """The hidden names a replacement keeps the earlier file of `path` under."""
    folder, name = os.path.split(path)
    return sorted(entry for entry in os.listdir(folder) if entry.startswith("." + name + ".kalviron-poprzedni"))


def killed_version(fixture, args, later_args, call):
    """Saves `args`, then kills the save of `later_args` (another content) as
    it puts the new version onto the document's file, after its commit: at
    the call `call` ("link": as it keeps the earlier file under a hidden
    name; "rename": after that, as it renames the new version onto it).
    Returns the document's id, its file and the digest its history's last
    entry names, or None."""
    fixture.restore()
    first = run(fixture, args)
    ids = [int(found) for found in SAVED.findall(first.stdout.decode())]
    if not check(first.returncode == 0 and len(ids) == 1, "pierwszy zapis: %s" % first.stderr.decode()[-400:]):
        return None
    dokument_id = ids[0]
    path, _, _ = row(fixture, dokument_id)
    before = sha(path)
    # A rename names the file as its target, which strace's path filter
    # does not see: the save's renames are counted, the archive copy's first.
    trace = ["-P", path, "-e", "inject=link:signal=SIGKILL:when=1"] if call == "link" else \
        ["-e", "inject=rename:signal=SIGKILL:when=2"]
    killed = run(fixture, later_args, trace)
    if not check(killed.returncode == -9, "zapis nie zostal przerwany (kod %d): %s" %
                 (killed.returncode, killed.stderr.decode()[-400:])):
        return None
    _, history, _ = row(fixture, dokument_id)
    committed = history[-1]["nowy_sha256"]
    if not check(committed != before and sha(path) == before,
                 "przerwany zapis: plik %s nie czeka na wersje z historii" % path):
        return None
    return dokument_id, path, committed


def read_after_killed_save(fixture, args, later_args):
    """read and path after a killed versioned save, with and without the
    writer gate."""
    killed = killed_version(fixture, args, later_args, "rename")
    if killed is None:
        return
    dokument_id, path, committed = killed
    db = command_runs.DB
    # Without the gate: a second name of the database refuses every writer.
    second = fixture.database + ".druga-nazwa"
    os.link(fixture.database, second)
    out = os.path.join(fixture.work, "wyniki", "bez_bramki.docx")
    proc = run(fixture, ["catalogue", "--project", db, "read", str(dokument_id), "--out", out])
    said = proc.stderr.decode()
    check(proc.returncode == 0, "odczyt bez bramki: kod %d: %s" % (proc.returncode, said[-400:]))
    check(os.path.exists(out) and sha(out) == committed,
          "odczyt bez bramki nie wydal wersji z historii: %s" % said[-400:])
    check("z pliku tymczasowego" in said and path in said,
          "odczyt bez bramki nie mowi, skad wzial wersje: %s" % said[-400:])
    check(sha(path) != committed, "odczyt bez bramki zamienil plik %s" % path)
    proc = run(fixture, ["catalogue", "--project", db, "path", str(dokument_id)])
    said = proc.stderr.decode()
    check(proc.returncode == 1 and "nie ma jeszcze treści ostatniej wersji" in said and path in said,
          "sciezka bez bramki: kod %d, %r, %s" % (proc.returncode, proc.stdout.decode(), said[-400:]))
    os.unlink(second)
    # With the gate the read finishes the replacement first.
    hidden = kept_earlier(path)
    out = os.path.join(fixture.work, "wyniki", "z_bramka.docx")
    proc = run(fixture, ["catalogue", "--project", db, "read", str(dokument_id), "--out", out])
    said = proc.stderr.decode()
    check(proc.returncode == 0, "odczyt: kod %d: %s" % (proc.returncode, said[-400:]))
    check(os.path.exists(out) and sha(out) == committed, "odczyt nie wydal wersji z historii: %s" % said[-400:])
    check(sha(path) == committed, "odczyt nie dokonczyl zamiany pliku %s" % path)
    check("Dokończono przerwaną zamianę pliku dokumentu %d: %s" % (dokument_id, path) in said,
          "odczyt nie mowi, ze dokonczyl zamiane: %s" % said[-400:])
    check(hidden and not kept_earlier(path),
          "zachowany poprzedni plik %r zostal obok %s" % (kept_earlier(path), path))
    for name in hidden:
        check(os.path.join(os.path.dirname(path), name) in said,
              "odczyt nie nazwal usunietego pliku %s: %s" % (name, said[-400:]))
    # path with the gate, after another killed save, does the same.
    killed = killed_version(fixture, args, later_args, "link")
    if killed is None:
        return
    dokument_id, path, committed = killed
    proc = run(fixture, ["catalogue", "--project", db, "path", str(dokument_id)])
    check(proc.returncode == 0 and proc.stdout.decode().strip().endswith(os.path.basename(path)),
          "sciezka: kod %d, %r, %s" % (proc.returncode, proc.stdout.decode(), proc.stderr.decode()[-400:]))
    check(sha(path) == committed and not kept_earlier(path),
          "sciezka nie dokonczyla zamiany pliku %s (zostalo %r)" % (path, kept_earlier(path)))


def new_row_of_a_deleted_id(fixture, save_args, content, other):
    """A deletion killed before it moves the archive aside; the next new
    document takes its id and its archive folder is moved aside."""
    fixture.restore()
    ids = []
    for data in (content, other):
        with open(os.path.join(fixture.work, "wejscie", "wersja.docx"), "wb") as handle:
            handle.write(data)
        proc = run(fixture, save_args)
        ids += [int(found) for found in re.findall(r"ID=(\d+)", proc.stdout.decode() + proc.stderr.decode())]
        if not check(proc.returncode == 0, "zapis wersji: %s" % proc.stderr.decode()[-400:]):
            return
    dokument_id = ids[-1]
    _, history, folder = row(fixture, dokument_id)
    own = os.path.join(folder, ARCHIVE, "dok_%d" % dokument_id)
    if not check(os.path.isdir(own) and history, "dokument %d nie ma archiwum wersji %s" % (dokument_id, own)):
        return
    copies = sorted(os.listdir(own))
    killed = run(fixture, ["catalogue", "--project", command_runs.DB, "delete", str(dokument_id)],
                 ["-P", own, "-e", "inject=rename:signal=SIGKILL:when=1"])
    if not check(killed.returncode == -9 and row(fixture, dokument_id)[0] is None and os.path.isdir(own),
                 "usuwanie nie zostalo przerwane przed przeniesieniem archiwum (kod %d)" % killed.returncode):
        return
    with open(os.path.join(fixture.work, "wejscie", "wersja.docx"), "wb") as handle:
        handle.write(b"PK nowy dokument " * 40)
    proc = run(fixture, save_args)
    said = proc.stderr.decode()
    new_ids = [int(found) for found in re.findall(r"^dokument (\d+) ", proc.stdout.decode(), re.MULTILINE)]
    check(proc.returncode == 0, "nowy dokument: %s" % said[-400:])
    if not check(new_ids == [dokument_id], "nowy dokument nie dostal id %d: %r" % (dokument_id, new_ids)):
        return
    aside = [name for name in os.listdir(os.path.join(folder, ARCHIVE))
             if name.startswith("dok_%d_usuniety_" % dokument_id)]
    check(not os.path.exists(own), "archiwum %s zostalo na miejscu nowego dokumentu" % own)
    check(len(aside) == 1 and sorted(os.listdir(os.path.join(folder, ARCHIVE, aside[0]))) == copies,
          "archiwum usunietego dokumentu nie przeniesiono w calosci: %r" % aside)
    check(own in said and aside and os.path.join(folder, ARCHIVE, aside[0]) in said,
          "nowy dokument nie mowi, ze przeniosl archiwum: %s" % said[-400:])


def main():
    if shutil.which("strace") is None:
        print("brak programu strace: pominieto")
        sys.exit(77)
    fixture = command_runs.Fixture(kalviron, os.path.join(source_dir, "examples"),
                                   os.path.join(source_dir, "tests", "data", "samples"), os.path.join(work, "praca"))
    fixture.make()
    okladka = ["document", "okladka", "--project", command_runs.DB, "--data-dokumentu", "10.05.2024", "--save"]
    read_after_killed_save(fixture, okladka, [("11.05.2024" if arg == "10.05.2024" else arg) for arg in okladka])
    new_row_of_a_deleted_id(
        fixture, ["catalogue", "--project", command_runs.DB, "--id", "1", "save", "wzde_dzialka", "Lista Z",
                  "{W}/wejscie/wersja.docx"], b"PK pierwsza wersja " * 40, b"PK druga wersja " * 40)
    fixture.remove()
    for failure in failures:
        print("BLAD: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
