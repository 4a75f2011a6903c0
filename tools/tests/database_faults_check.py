"""The project database and the files of a catalogue command when the
machine is against them: the database held by another program past the busy
timeout, the project on a read-only medium, a database path too long for
the library, an import source that is no regular file, and a file under
/proc whose size says nothing.  Each is said in a Polish sentence naming the
file; a refused or failed run leaves every file as it was.

Arguments: KALVIRON SAMPLES_DIR WORK_DIR"""

import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys

kalviron, samples, work = sys.argv[1:]
failures = []


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r:.600} != {expected!r:.600}")


def expect_in(what, text, part):
    if part not in text:
        failures.append(f"{what}: {part!r} not in {text!r:.1500}")


def run(*args, prefix=()):
    done = subprocess.run([*prefix, kalviron, *args], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def listing(folder):
    """Every file under the folder with its SHA-256."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as handle:
                files[os.path.relpath(path, folder)] = hashlib.sha256(handle.read()).hexdigest()
    return files


shutil.rmtree(work, ignore_errors=True)
project = os.path.join(work, "projekt")
os.makedirs(project)
db = os.path.join(project, "projekt.sqlite")
rc, out, err = run("project", "init", db, "--gml", os.path.join(samples, "dane-EGiB.gml"), "--folder",
                   os.path.join(project, "operat"))
if rc != 0:
    sys.exit(f"project init failed ({rc}):\n{err}")
document = os.path.join(work, "lista.docx")
with open(document, "wb") as handle:
    handle.write(b"PK\x03\x04 tresc listy")

# Held by another program (a transaction begun in a second process) past
# the busy timeout: nothing written, and said so.
holder = subprocess.Popen([sys.executable, "-c", """
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN IMMEDIATE")
print("held", flush=True)
sys.stdin.read()
c.execute("ROLLBACK")
""", db], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
expect("holder", holder.stdout.readline().strip(), "held")
rc, out, err = run("catalogue", "--project", db, "--id", "1", "import", document)
holder.stdin.close()
holder.wait()
expect("busy: exit", rc, 1)
expect_in("busy: message", err, f"Baza danych {db} jest zajęta przez inny program: nie zapisano zmian")
con = sqlite3.connect(db)
expect("busy: rows", con.execute("select count(*) from operat_dokumenty").fetchone()[0], 0)
con.close()

# A disk that fails under the database (strace makes the calls on its
# files fail): reading it, and writing its log on a full disk.
if shutil.which("strace") is not None:
    traced = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    before = listing(project)
    for args, path, inject, said in (
            (("catalogue", "--project", db), db, "pread64:error=EIO",
             f"Błąd dysku (wejścia-wyjścia) przy dostępie do bazy danych {db}: nie zapisano zmian"),
            (("catalogue", "--project", db, "--id", "1", "import", document), db + "-wal",
             "pwrite64:error=ENOSPC", f"Brak miejsca na dysku dla bazy danych {db}: nie zapisano zmian")):
        done = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-P", path, "-e",
                               "trace=" + inject.split(":")[0], "-e", "inject=" + inject, kalviron, *args],
                              capture_output=True, text=True, env=traced)
        expect(f"{inject}: exit", done.returncode, 1)
        expect_in(f"{inject}: message", done.stderr, said)
    con = sqlite3.connect(db)
    expect("full disk: rows", con.execute("select count(*) from operat_dokumenty").fetchone()[0], 0)
    con.close()
    expect("failing disk: the project", listing(project), before)

else:
    print("failing disk not checked: strace is not installed (scripts/install-deps installs it)")

# An import source that is no regular file.
fifo = os.path.join(work, "kolejka")
os.mkfifo(fifo)
for source in ("/dev/zero", fifo, work):
    before = listing(project)
    rc, out, err = run("catalogue", "--project", db, "--id", "1", "import", source)
    expect(f"import {source}: exit", rc, 1)
    expect_in(f"import {source}: message", err, f"{source} nie jest zwykłym plikiem")
    expect(f"import {source}: the project", listing(project), before)
rc, out, err = run("catalogue", "--project", db, "--id", "1", "import", os.path.join(work, "brak.pdf"))
expect("import of a missing file: exit", rc, 1)
expect_in("import of a missing file", err, "Nie znaleziono pliku do importu: " + os.path.join(work, "brak.pdf"))

# A file under /proc says it is empty; the bytes copied are its size.
rc, out, err = run("catalogue", "--project", db, "--id", "1", "import", "/proc/version", "--json")
expect(f"import /proc/version: exit ({err})", rc, 0)
with open("/proc/version", "rb") as handle:
    size = len(handle.read())
if rc == 0:
    result = json.loads(out)
    expect("rozmiar_bytes", result["rozmiar_bytes"], size)
    expect("the copy", os.path.getsize(os.path.join(project, "operat", result["plik_path"])), size)
    con = sqlite3.connect(db)
    meta = json.loads(con.execute("select metadane_json from operat_dokumenty where id = ?",
                                  (result["dokument_id"],)).fetchone()[0])
    con.close()
    expect("metadane rozmiar_bytes", meta["rozmiar_bytes"], size)

# Whatever step of the library meets it (document 1 exists by now), a full
# disk is a full disk, a failing device a failing device, and a file system
# without locks is said to be one.
if shutil.which("strace") is not None:
    traced = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    before = listing(project)
    io = f"Błąd dysku (wejścia-wyjścia) przy dostępie do bazy danych {db}"
    full = f"Brak miejsca na dysku dla bazy danych {db}"
    write = ("catalogue", "--project", db, "category", "3", "1")
    # The log is kept open by another connection, so the command opens it.
    keeper = subprocess.Popen([sys.executable, "-c", """
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("PRAGMA journal_mode=WAL")
c.execute("select count(*) from operat_dokumenty").fetchone()
print("open", flush=True)
sys.stdin.read()
""", db], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    expect("keeper", keeper.stdout.readline().strip(), "open")
    for path, inject, said, never in (
            (db + "-wal", "openat:error=EIO", io, "nie jest bazą projektu"),
            (db + "-shm", "openat:error=ENOSPC", full, "nie jest bazą projektu"),
            (db, "openat:error=EIO:when=2+", io, "tylko do odczytu"),
            (db + "-wal", "fdatasync:error=ENOSPC", full, "wejścia-wyjścia"),
            (db, "fcntl:error=ENOLCK", "nie obsługuje blokad plików", "zajęta"),
            (project, "flock:error=ENOLCK", f"system plików folderu {project} nie obsługuje blokad plików",
             "kod 37")):
        call = inject.split(":")[0]
        done = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-P", path, "-e",
                               "trace=" + call, "-e", "inject=" + inject, kalviron, *write],
                              capture_output=True, text=True, env=traced)
        expect(f"{path} {inject}: exit", done.returncode, 1)
        expect_in(f"{path} {inject}: message", done.stderr, said)
        if never in done.stderr:
            failures.append(f"{path} {inject}: {never!r} in {done.stderr!r:.800}")
    keeper.stdin.close()
    keeper.wait()
    expect("failing disk, every step: the project", listing(project), before)

# Two names of one database (a hard link): SQLite keeps the log by name, so
# saves through the two would wipe each other's.  Every writing command
# refuses either name, naming the file and its count of names; reading works.
linked = os.path.join(project, "druga_nazwa.sqlite")
os.link(db, linked)
with open(os.path.join(work, "nowa.docx"), "wb") as handle:
    handle.write(b"PK\x03\x04 nowa tresc")
before = listing(project)
for name in (db, linked):
    for args in (("--id", "1", "save", "wzde_dzialka", "Lista", os.path.join(work, "nowa.docx")),
                 ("replace", "1", os.path.join(work, "nowa.docx")),
                 ("attach", "1", os.path.join(work, "nowa.docx")),
                 ("category", "3", "1"),
                 ("--id", "1", "import", document),
                 ("delete", "1")):
        rc, out, err = run("catalogue", "--project", name, *args)
        expect(f"two names, {args[0:3]} via {name}: exit", rc, 1)
        expect_in(f"two names, {args[0:3]} via {name}", err,
                  f"Plik bazy projektu {name} ma 2 nazwy (twarde dowiązania)")
    rc, out, err = run("catalogue", "--project", name)
    expect(f"two names, listing via {name}: exit ({err})", rc, 0)
    rc, out, err = run("catalogue", "--project", name, "read", "1", "--out", os.path.join(work, "odczyt.bin"))
    expect(f"two names, read via {name}: exit ({err})", rc, 0)
expect("two names: the project", listing(project), before)

# A document whose content only its row holds, and the commands that would
# move it into the project folder, repair a row or write the database
# otherwise: through either name, `read` hands the content to --out without
# moving it and says why, `path` refuses, `project init` and `gml-source
# --stamp` refuse; not a byte of the project changes.
held = b"%PDF tresc trzymana w wierszu " * 20
con = sqlite3.connect(db)
with con:
    held_id = con.execute(
        "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, rozszerzenie, storage_type, "
        "metadane_json, _extra) VALUES (1, 'zewnetrzny', 'W wierszu.pdf', '.pdf', 'blob', '{}', '{}')").lastrowid
    con.execute("INSERT INTO operat_dokumenty_tresc (id, dokument_zewnetrzny) VALUES (?, ?)", (held_id, held))
con.close()
before = listing(project)
for name in (db, linked):
    refusal = f"Plik bazy projektu {name} ma 2 nazwy (twarde dowiązania)"
    out_file = os.path.join(work, "odczyt_wiersza.pdf")
    rc, out, err = run("catalogue", "--project", name, "read", str(held_id), "--out", out_file)
    expect(f"two names, read of a row-held document via {name}: exit ({err})", rc, 0)
    with open(out_file, "rb") as handle:
        expect(f"two names, read of a row-held document via {name}: its bytes", handle.read(), held)
    expect_in(f"two names, read via {name}: why nothing moved", err,
              f"Treść dokumentu {held_id} pozostaje w bazie, nie przeniesiono jej do folderu projektu: {refusal}")
    rc, out, err = run("catalogue", "--project", name, "path", str(held_id))
    expect(f"two names, path via {name}: exit", rc, 1)
    expect_in(f"two names, path via {name}", err, f"Nie podano ścieżki dokumentu {held_id}: treść należałoby "
              f"przenieść z bazy do folderu projektu, a zapis jest niemożliwy: {refusal}")
    rc, out, err = run("catalogue", "--project", name, "--id", "1", "materialize")
    expect(f"two names, materialize via {name}: exit", rc, 1)
    expect_in(f"two names, materialize via {name}", err, refusal)
    rc, out, err = run("gml-source", "--project", name, "--stamp", os.path.join(samples, "dane-EGiB.gml"))
    expect(f"two names, gml-source --stamp via {name}: exit", rc, 1)
    expect_in(f"two names, gml-source --stamp via {name}", err, refusal)
    rc, out, err = run("project", "init", name, "--gml", os.path.join(samples, "dane-EGiB.gml"), "--folder",
                       os.path.join(project, "operat"))
    expect(f"two names, project init via {name}: exit", rc, 1)
    expect_in(f"two names, project init via {name}", err, refusal)
expect("two names, a row-held document: the project", listing(project), before)
os.unlink(linked)
# With one name, the read moves the content into the folder.
rc, out, err = run("catalogue", "--project", db, "path", str(held_id))
expect(f"one name, path of a row-held document: exit ({err})", rc, 0)
with open(out.strip(), "rb") as handle:
    expect("one name, path of a row-held document: the file", handle.read(), held)

# An --out that resolves to a file a document row names (through a link or
# "..") is refused naming the document, also before a --save; nothing changes.
con = sqlite3.connect(db)
catalogued_rel, = con.execute("select plik_path from operat_dokumenty where id = 1").fetchone()
rows_before = con.execute("select count(*) from operat_dokumenty").fetchone()[0]
con.close()
catalogued = os.path.join(project, "operat", catalogued_rel)
pointing = os.path.join(work, "wskazanie.bin")
os.symlink(catalogued, pointing)
roundabout = os.path.join(project, "operat", "OPERAT", "..", catalogued_rel)
before = listing(project)
for out_path in (catalogued, pointing, roundabout):
    rc, out, err = run("catalogue", "--project", db, "read", str(held_id), "--out", out_path)
    expect(f"--out onto a catalogued file {out_path}: exit", rc, 1)
    expect_in(f"--out onto a catalogued file {out_path}", err,
              f"nie można zapisać pliku {out_path} (to plik dokumentu 1 (")
    for extra in ((), ("--save",)):
        rc, out, err = run("document", "okladka", "--project", db, "--out", out_path, *extra)
        expect(f"document okladka --out {out_path} {extra}: exit ({err[-300:]})", rc, 1)
        expect_in(f"document okladka --out {out_path} {extra}", err, "to plik dokumentu 1 (")
expect("--out onto a catalogued file: the project", listing(project), before)
con = sqlite3.connect(db)
expect("--out onto a catalogued file: rows", con.execute("select count(*) from operat_dokumenty").fetchone()[0],
       rows_before)
con.close()
os.unlink(pointing)

# A creation of a database killed between its claim of the name and the
# removal of its hidden name leaves the file with that second name: the next
# run drops the hidden name and goes on; a second name of another kind
# still refuses.
fresh = os.path.join(work, "nowy")
os.makedirs(fresh)
fresh_db = os.path.join(fresh, "p.sqlite")
rc, out, err = run("project", "init", fresh_db, "--gml", os.path.join(samples, "dane-EGiB.gml"))
expect(f"a new database: exit ({err[-300:]})", rc, 0)
os.link(fresh_db, os.path.join(fresh, ".kalviron-nowa-baza-0123456789ab"))
rc, out, err = run("project", "init", fresh_db, "--gml", os.path.join(samples, "dane-EGiB.gml"))
expect(f"the hidden name of an interrupted creation: exit ({err[-300:]})", rc, 0)
expect("the hidden name of an interrupted creation: gone", sorted(os.listdir(fresh)), ["p.sqlite", "p_operat"])
expect("the hidden name of an interrupted creation: names", os.stat(fresh_db).st_nlink, 1)

# A database path longer than the library opens: said so, for a new
# project as for an existing one.
deep = work
while len(deep) < 520:
    deep = os.path.join(deep, "k" * 100)
os.makedirs(deep)
long_db = os.path.join(deep, "projekt.sqlite")
rc, out, err = run("project", "init", long_db, "--gml", os.path.join(samples, "dane-EGiB.gml"))
expect("project init on a long path: exit", rc, 1)
expect_in("project init on a long path", err, f"Ścieżka bazy danych {long_db} jest za długa ({len(long_db)} bajtów")
expect("long path: nothing made", os.listdir(deep), [])
shutil.copy(db, long_db)
rc, out, err = run("catalogue", "--project", long_db)
expect("catalogue on a long path: exit", rc, 1)
expect_in("catalogue on a long path", err, f"Ścieżka bazy danych {long_db} jest za długa ({len(long_db)} bajtów")
expect("long path: nothing beside the database", os.listdir(deep), ["projekt.sqlite"])

# The project on a read-only medium (a private read-only mount of its
# folder): reading works, a write is said to be refused for that reason.
mount = ["unshare", "-m", "sh", "-c",
         'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"', project]
probe = subprocess.run([*mount, "true"], capture_output=True)
if probe.returncode == 0:
    before = listing(project)
    rc, out, err = run("catalogue", "--project", db, prefix=mount)
    expect(f"read-only medium, listing: exit ({err})", rc, 0)
    rc, out, err = run("catalogue", "--project", db, "category", "3", "1", prefix=mount)
    expect("read-only medium, category: exit", rc, 1)
    expect_in("read-only medium, category", err, f"Baza danych {db} jest tylko do odczytu: nie zapisano zmian")
    expect("read-only medium: the project", listing(project), before)
else:
    print("read-only medium not checked: no private mount here (" + probe.stderr.decode().strip() + ")")

# Moving a project's row-held documents into its folder when the disk refuses
# one of them (a file where its folder would be; a full disk at the name of
# its file): the other moves, the refused row stays as it was, no part of its
# file is left, and the run fails naming the document, its file and the
# disk's reason after the count of the moved ones.
moving = os.path.join(work, "przenoszenie")
os.makedirs(moving)
moving_db = os.path.join(moving, "projekt.sqlite")
moving_folder = os.path.join(moving, "operat")
rc, out, err = run("project", "init", moving_db, "--gml", os.path.join(samples, "dane-EGiB.gml"), "--folder",
                   moving_folder)
expect(f"materialize: project init ({err})", rc, 0)


def held_rows(con, names):
    """A notice (ZAWIADOMIENIA/) and a protocol (PROTOKOLY/) that only their
    rows hold; their ids."""
    ids = []
    for typ, name in zip(("zawiadomienie", "protokol"), names):
        row = con.execute(
            "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, rozszerzenie, storage_type, "
            "metadane_json, _extra) VALUES (1, ?, ?, '.docx', 'blob', '{}', '{}')", (typ, name)).lastrowid
        con.execute("INSERT INTO operat_dokumenty_tresc (id, dokument_docx) VALUES (?, ?)",
                    (row, b"PK\x03\x04 " + name.encode() * 30))
        ids.append(row)
    return ids


notices = os.path.join(moving_folder, "ZAWIADOMIENIA")
for case, names, prepare, prefix, reason in (
        ("a file in its folder's place", ("Zawiadomienie A", "Protokol A"),
         lambda: open(notices, "wb").close(), (), notices + " jest plikiem, a nie folderem"),
        ("a full disk", ("Zawiadomienie B", "Protokol B"), lambda: os.makedirs(notices, exist_ok=True),
         ("strace", "-f", "-qq", "-o", "/dev/null", "-P", os.path.join(notices, "Zawiadomienie B.docx"),
          "-e", "trace=link,linkat", "-e", "inject=link,linkat:error=ENOSPC"), "brak miejsca na dysku")):
    if prefix and shutil.which("strace") is None:
        print(f"materialize, {case}: not checked (strace is not installed)")
        continue
    con = sqlite3.connect(moving_db)
    with con:
        refused_id, moved_id = held_rows(con, names)
    con.close()
    if os.path.isdir(notices):
        shutil.rmtree(notices)
    elif os.path.exists(notices):
        os.unlink(notices)
    prepare()
    before = listing(moving_folder)
    done = subprocess.run([*prefix, kalviron, "catalogue", "--project", moving_db, "--id", "1", "materialize"],
                          capture_output=True, text=True,
                          env=dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"))
    expect(f"materialize, {case}: exit ({done.stderr})", done.returncode, 1)
    expect(f"materialize, {case}: standard output", done.stdout, "")
    target = os.path.join(notices, names[0] + ".docx")
    expect_in(f"materialize, {case}: message", done.stderr,
              f"przeniesiono do folderu projektu: 1; nie przeniesiono: dokument {refused_id} ({names[0]}) "
              f"do pliku {target}: ")
    expect_in(f"materialize, {case}: the disk's reason", done.stderr.split("nie przeniesiono: ")[-1], reason)
    con = sqlite3.connect(moving_db)
    rows = {row[0]: row[1:] for row in con.execute(
        "SELECT id, storage_type, plik_path FROM operat_dokumenty WHERE id IN (?, ?)", (refused_id, moved_id))}
    con.close()
    expect(f"materialize, {case}: the refused row", rows[refused_id], ("blob", None))
    expect(f"materialize, {case}: the moved row", rows[moved_id], ("file", "PROTOKOLY/" + names[1] + ".docx"))
    after = listing(moving_folder)
    with open(os.path.join(moving_folder, "PROTOKOLY", names[1] + ".docx"), "rb") as handle:
        expect(f"materialize, {case}: the moved file", handle.read(), b"PK\x03\x04 " + names[1].encode() * 30)
    expect(f"materialize, {case}: nothing else written", sorted(set(after) - set(before)),
           [os.path.join("PROTOKOLY", names[1] + ".docx")])
    expect(f"materialize, {case}: nothing else changed", {k: v for k, v in after.items() if k in before}, before)
    # The refused one alone is left for the next run: it no longer fails.
    con = sqlite3.connect(moving_db)
    with con:
        con.execute("DELETE FROM operat_dokumenty_tresc WHERE id = ?", (refused_id,))
        con.execute("DELETE FROM operat_dokumenty WHERE id = ?", (refused_id,))
    con.close()
if os.path.isfile(notices):
    os.unlink(notices)
rc, out, err = run("catalogue", "--project", moving_db, "--id", "1", "materialize")
expect(f"materialize, nothing refused: exit ({err})", rc, 0)
expect("materialize, nothing refused: output", out, "przeniesiono do folderu projektu: 0\n")

if failures:
    print("\n".join(failures))
    sys.exit(1)
