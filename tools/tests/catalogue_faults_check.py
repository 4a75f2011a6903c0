#!/usr/bin/env python3
"""The stored documents of a project survive saves running at once, a
database another program holds, and a run killed, failed with EIO or with
ENOSPC at each of its write-side file and database calls (strace injects
SIGKILL or the error at the Nth call).

After every run: each save that exited 0 has its bytes in the document's file
or in the archive copy a history entry names; no row names a missing file or
one holding bytes that no run wrote whole; a run that failed or was refused
left the project folder as it was: every file whole, none added, and said a
full disk or a failing device as such, naming the document, the archive copy
or the database, never a hidden temporary file.

  catalogue_faults_check.py KALVIRON SAMPLES_DIR WORK_DIR SEQUENCE

SEQUENCE: "version" (a versioned save), "replace" (the same by replace), "concurrent" (three processes saving
new versions of one document at once),
"first" (a first save), "attach", "delete", "locked" (each of them while
another connection holds the database), "init_new" (`project init` into a
new folder), "init_existing" (`project init` over a database that holds a
project), "init_older" (the same over a database made before databases
kept an id, its folder's marker the older one), "init_concurrent" (four `project init` into one new database at
once), "stamp" (`gml-source --stamp`), "read_file" and "read_row"
(`catalogue read --out` over a file the user has, of a file-held document
and of one whose row holds its content), "commands:K/N" (the K-th of N
shares of every other writing form of the command table, each its run of
command_runs.py on the demo's project).

  catalogue_faults_check.py KALVIRON SAMPLES_DIR WORK_DIR SEQUENCE [COMMAND_TABLE EXAMPLES]

Every writing mark of the command table (COMMAND_TABLE, kal_command_table)
is swept by a sequence of its own (SWEPT below) or by "commands"; a writing
mark with neither fails every sequence.
"""
import fcntl
import hashlib
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import threading
import time
import zipfile

KALVIRON, SAMPLES, WORK, SEQUENCE = sys.argv[1:5]
# The command table (kal_command_table) and the examples, for the sweep of
# every writing command the table marks.
TABLE, EXAMPLES = (sys.argv[5:7] + [None, None])[:2]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import command_runs  # noqa: E402
TYP = "wzde_dzialka"
NAME = "Lista A"
# The calls that end a step of a save: a file synced, put in place or
# removed, the database written.
STEP_CALLS = ["fdatasync", "fsync", "rename", "link", "unlink", "pwrite64"]
ARCHIVE = "ARCHIWUM_WERSJI"
MARKER = ".kalviron_projekt.json"
TEMPORARY = re.compile(r"^\.kalviron_(import_)?[0-9a-f]{12}$")
TEMPORARY_IN_TEXT = re.compile(r"\.kalviron_(import_)?[0-9a-f]{12}")
# The temporary a marker write puts in place.
MARKER_TEMPORARY = re.compile(r"^\.\.kalviron_projekt\.json\.kalviron-[0-9a-f]{12}\.part$")


def fail(message):
    raise SystemExit("BLAD: " + message)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: %r, oczekiwano %r" % (what, got, wanted))


def sha(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


# The time stamps a run writes of its own time of making: an export's
# version start and end and its date ("2024-05-10T12:30:00", or a date and
# time with a space), the ids that carry them (":" or "-" between the time
# fields, "20240510123000"), a workbook's time of making (its
# docProps/core.xml).
TIME_STAMPS = re.compile(rb"(?<![0-9])[0-9]{4}-[0-9]{2}-[0-9]{2}[T ][0-9]{2}[:-][0-9]{2}[:-][0-9]{2}(?:\.[0-9]+)?Z?"
                         rb"|(?<![0-9])20[0-9]{12}(?![0-9])")


# A UUID (an export gives each new object a fresh one, and ids made of its
# first eight digits).
UUID = re.compile(rb"(?<![0-9a-f])[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(?![0-9a-f])")
# The UUIDs the inputs of the runs hold (known_uuids()): a run's output
# keeps each of them as it is.
KNOWN_UUIDS = set()


def known_uuids(folders):
    """Every UUID in the files under `folders`."""
    found = set()
    for folder in folders:
        for base, _, names in os.walk(folder):
            for name in names:
                found.update(UUID.findall(read(os.path.join(base, name))))
    return found


def masked_text(data):
    """`data` with its time stamps masked, and each UUID no input holds (a
    fresh one a run made) named by its order in `data`, so that the ids a
    run shares between its objects stay compared."""
    data = TIME_STAMPS.sub(b"<czas>", data)
    fresh = []
    for found in UUID.findall(data):
        if found not in KNOWN_UUIDS and found not in fresh:
            fresh.append(found)
    for n, found in enumerate(fresh):
        data = data.replace(found, b"<uuid-%d>" % n)
        data = re.sub(rb"(?<![0-9a-f])" + found[:8] + rb"(?![0-9a-f])", b"<uuid-%d-8>" % n, data)
    return data


def masked(data):
    """The bytes of a file with the time stamps of its making masked, and
    the fresh UUIDs it made named by their order (masked_text()), so that
    two runs without a fault write the same masked bytes whatever second
    each ran in; a document package (a zip archive) by the masked bytes of
    each of its members in the order of their names (a member's own time in
    the archive goes with it)."""
    if data[:4] == b"PK\x03\x04":
        try:
            with zipfile.ZipFile(io.BytesIO(data)) as package:
                members = [(name.encode(), masked_text(package.read(name)))
                           for name in sorted(package.namelist())]
            return b"".join(b"%d:%s%d:%s" % (len(name), name, len(part), part) for name, part in members)
        except (zipfile.BadZipFile, OSError, EOFError, ValueError):
            pass
    return masked_text(data)


def masked_sha(data):
    return sha(masked(data))


class Project:
    """A copy of the seeded project in its own folder."""

    def __init__(self, template, name):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.copytree(template, self.root)
        self.database = os.path.join(self.root, "projekt.sqlite")
        self.folder = os.path.join(self.root, "operat")
        with sqlite3.connect(self.database) as connection:
            connection.execute("UPDATE projekty SET folder_path = ?", (self.folder,))
        connection.close()

    def run(self, *args, strace=None, timeout=120):
        command = [KALVIRON, "catalogue", "--project", self.database, *args]
        env = None
        if strace:
            command = ["strace", "-f", "-qq", "-o", os.devnull, *strace, *command]
            # The leak checker cannot work under a tracer.
            env = dict(os.environ, ASAN_OPTIONS=":".join(
                filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"])))
        return subprocess.run(command, capture_output=True, cwd=self.root, timeout=timeout, env=env)

    def rows(self):
        with sqlite3.connect(self.database) as connection:
            found = {r[0]: {"nazwa": r[1], "plik_path": r[2], "meta": json.loads(r[3] or "{}")}
                     for r in connection.execute(
                         "SELECT id, nazwa, plik_path, metadane_json FROM operat_dokumenty")}
        connection.close()
        return found

    def files(self):
        """Every file of the project folder, hidden ones included, but its
        marker: relative path -> bytes."""
        out = {}
        for base, folders, names in os.walk(self.folder):
            for name in names:
                if name == MARKER:
                    continue
                path = os.path.join(base, name)
                out[os.path.relpath(path, self.folder)] = read(path)
        return out

    def temporary_files(self):
        """The store's temporary files left anywhere in the project folder."""
        return sorted(os.path.relpath(os.path.join(base, name), self.folder)
                      for base, _, names in os.walk(self.folder)
                      for name in names if TEMPORARY.match(name))

    def content(self, name, data):
        path = os.path.join(self.root, name)
        with open(path, "wb") as handle:
            handle.write(data)
        return path


def check_project(project, saved, written, what, settled=True):
    """`saved`: the bytes of every save that exited 0 (per document id, None
    for a save whose id is unknown); `written`: every content any run tried.
    Only a committed history entry keeps an archive copy: a copy that no
    entry names is no version.  `settled` (after any run but a killed one):
    the last entry of each row's history names its file's content."""
    rows = project.rows()
    whole = {sha(data) for data in written}
    kept = {}
    for dokument_id, row in rows.items():
        known = set()
        current = None
        if row["plik_path"]:
            path = os.path.join(project.folder, row["plik_path"])
            if not os.path.isfile(path):
                fail("%s: wiersz %d wskazuje brakujacy plik %s" % (what, dokument_id, row["plik_path"]))
            data = read(path)
            if sha(data) not in whole:
                fail("%s: wiersz %d wskazuje plik %s o niepelnej tresci" % (what, dokument_id, row["plik_path"]))
            current = sha(data)
            known.add(current)
        history = row["meta"].get("historia_wersji", [])
        for entry in history:
            if entry.get("archiwum"):
                path = os.path.join(project.folder, entry["archiwum"])
                if not os.path.isfile(path):
                    fail("%s: historia %d wskazuje brakujace archiwum %s" % (what, dokument_id, entry["archiwum"]))
                data = read(path)
                expect("%s: skrot archiwum %s" % (what, entry["archiwum"]), sha(data), entry["poprzedni_sha256"])
                known.add(sha(data))
        if settled and history and current is not None:
            expect("%s: ostatni wpis historii %d a tresc pliku" % (what, dokument_id),
                   history[-1]["nowy_sha256"], current)
        kept[dokument_id] = known
    everything = set().union(*kept.values()) if kept else set()
    for data in saved:
        if sha(data) not in everything:
            fail("%s: zapis zakonczony kodem 0 zgubiony (%r...)" % (what, data[:40]))


def seed(template):
    shutil.rmtree(template, ignore_errors=True)
    os.makedirs(template)
    gml = os.path.join(template, "stan.gml")
    shutil.copy(os.path.join(SAMPLES, "dane-EGiB.gml"), gml)
    database = os.path.join(template, "projekt.sqlite")
    proc = subprocess.run([KALVIRON, "project", "init", database, "--gml", gml, "--folder",
                           os.path.join(template, "operat")], capture_output=True)
    if proc.returncode != 0:
        fail("project init: %s" % proc.stderr.decode()[-400:])


def first_save(project, data, name=NAME, strace=None):
    path = project.content("tresc.docx", data)
    return project.run("--id", "1", "save", TYP, name, path, "--json", strace=strace)


def saved_document(project, data, what):
    """The id of the document a first save of `data` made."""
    proc = first_save(project, data)
    if proc.returncode != 0:
        fail("%s: %s" % (what, proc.stderr.decode()[-400:]))
    return json.loads(proc.stdout)["dokument_id"]


# Beside those, the calls that can meet a full disk: a file's content
# written, a file shortened, a file created (the database's log and index
# among them).
WRITE_CALLS = ["ftruncate", "write", "openat"]
TRACE_LINE = re.compile(r"^\d+ +(\w+)\((.*)\) += (-?\d+)")


def points_of(project, run_case):
    """Every write-side call the case makes, as (call, its number among the
    calls of that name), from a dry run under strace: each step call, each
    shortening, each creation of a file and each write into a file (not the
    writes to the console or the sanitizer's pipes)."""
    trace = os.path.join(WORK, "trace.txt")
    proc = run_case(project, ["-e", "trace=" + ",".join(STEP_CALLS + WRITE_CALLS + ["close"]), "-o", trace])
    if proc.returncode != 0:
        fail("przebieg probny: %s" % proc.stderr.decode()[-400:])
    counts, files, points = {}, set(), []
    with open(trace, encoding="utf-8", errors="replace") as handle:
        for line in handle:
            found = TRACE_LINE.match(line)
            if not found:
                if "resumed>" not in line and any((" %s(" % call) in line for call in STEP_CALLS):
                    fail("przebieg probny: wywolanie przerwane w sladzie: %s" % line)
                continue
            call, args, result = found.groups()
            counts[call] = counts.get(call, 0) + 1
            fd = args.split(",")[0]
            if call in STEP_CALLS or call == "ftruncate":
                points.append((call, counts[call]))
            elif call == "openat":
                if "O_CREAT" in args:
                    points.append((call, counts[call]))
                if int(result) >= 0:
                    files.add(result)
            elif call == "close":
                files.discard(fd)
            elif call == "write" and fd in files:
                points.append((call, counts[call]))
    return points


# A run killed, one failed with a failing device, one with a full disk.
FAULTS = ((":signal=SIGKILL", None), (":error=EIO", "EIO"), (":error=ENOSPC", "ENOSPC"))


def told(proc, fault, project, what):
    """What a failed run says: the document, the archive copy or the database
    by its name, never the hidden temporary file it removed; a full disk as
    one, a failing device as one."""
    said = proc.stderr.decode(errors="replace")
    if TEMPORARY_IN_TEXT.search(said):
        fail("%s: komunikat wskazuje plik tymczasowy: %s" % (what, said[-400:]))
    full = re.search("brak miejsca na dysku", said, re.IGNORECASE)
    device = "wejścia-wyjścia" in said or "blad odczytu lub zapisu urzadzenia" in said
    if fault == "ENOSPC" and (not full or device):
        fail("%s: pelny dysk nie nazwany pelnym dyskiem: %s" % (what, said[-600:]))
    if fault == "EIO" and (full or not device):
        fail("%s: blad urzadzenia nie nazwany bledem urzadzenia: %s" % (what, said[-600:]))
    named = [project.database, project.folder] + getattr(project, "targets", [])
    if not any(path in said for path in named):
        fail("%s: komunikat nie wskazuje pliku: %s" % (what, said[-600:]))


def sequence_cases(template, name, prepare, run_case, after):
    """Runs the case killed, failed with EIO and with ENOSPC at every
    write-side call, each time on a copy of one prepared project; `after`
    checks each run (the project, the finished process, the state `prepare`
    gave, the files before, the error injected or None for a kill)."""
    prepared = Project(template, name + "_wzor")
    state = prepare(prepared)
    points = points_of(Project(prepared.root, name + "_probny"), run_case)
    if not any(call in ("unlink", "rename") for call, _ in points):
        fail("%s: przebieg nie zmienia zadnego pliku (wywolania %r)" % (name, points))
    runs = 0
    for call, n in points:
        for fault, error in FAULTS:
            project = Project(prepared.root, name)
            before = project.files()
            proc = run_case(project, ["-e", "inject=%s%s:when=%d" % (call, fault, n)])
            what = "%s %s#%d%s" % (name, call, n, fault)
            after(project, proc, state, before, error, what)
            if error and proc.returncode not in (0, -9):
                told(proc, error, project, what)
            runs += 1
    return runs


def unchanged(project, before, what):
    now = project.files()
    for rel, data in before.items():
        if now.get(rel) != data:
            fail("%s: nieudany przebieg zmienil plik %s" % (what, rel))
    for rel in set(now) - set(before):
        fail("%s: nieudany przebieg zostawil plik %s" % (what, rel))


def version_sequence(template, replace=False):
    """A new version of a document with a history (saved twice), by `save`
    or by `replace`; after a kill, one more run of the same command."""
    first, old, new = b"PK wersja zerowa " * 45, b"PK wersja pierwsza " * 50, b"PK wersja druga " * 60
    third = b"PK wersja trzecia " * 55

    def prepare(project):
        dokument_id = saved_document(project, first, "pierwszy zapis")
        if first_save(project, old).returncode != 0:
            fail("drugi zapis")
        return dokument_id

    def run_case(project, data, strace=None):
        if replace:
            return project.run("replace", "1", project.content("tresc.docx", data), strace=strace)
        return first_save(project, data, strace=strace)

    def after(project, proc, dokument_id, before, failing, what):
        saved = [first, old] + ([new] if proc.returncode == 0 else [])
        killed = proc.returncode == -9
        check_project(project, saved, [first, old, new], what, settled=not killed)
        history = project.rows()[dokument_id]["meta"].get("historia_wersji", [])
        if proc.returncode != 0 and not killed:
            unchanged(project, before, what)
            expect(what + ": historia po bledzie", len(history), 1)
        if proc.returncode == 0:
            expect(what + ": historia po zapisie", len(history), 2)
        if not killed:
            return
        # After a kill, the next run records the file as it finds it, or,
        # when a killed run committed a version that only a store temporary
        # beside the file holds, first puts that version in place.
        row = project.rows()[dokument_id]
        place = os.path.join(project.folder, row["plik_path"])
        found = sha(read(place))
        committed = row["meta"].get("historia_wersji", [{}])[-1].get("nowy_sha256")
        folder = os.path.dirname(place)
        if found != committed and any(sha(read(os.path.join(folder, name))) == committed
                                      for name in os.listdir(folder) if TEMPORARY.match(name)):
            found = committed
        again = run_case(project, third)
        if again.returncode != 0:
            fail("%s: nastepny zapis: %s" % (what, again.stderr.decode()[-400:]))
        check_project(project, saved + [third], [first, old, new, third], what + ", potem zapis")
        entry = project.rows()[dokument_id]["meta"]["historia_wersji"][-1]
        expect(what + ": zastany plik w historii", entry["poprzedni_sha256"], found)
        expect(what + ": pliki tymczasowe po nastepnym zapisie", project.temporary_files(), [])

    return sequence_cases(template, "podmiana" if replace else "wersja", prepare,
                          lambda p, s: run_case(p, new, strace=s), after)


def concurrent_sequence(template):
    """Three processes saving new versions of one document at once, `replace`
    mixed in: every version kept, one history entry per save."""
    old = b"PK wersja pierwsza " * 50
    project = Project(template, "wspolbiezne")
    saved_document(project, old, "pierwszy zapis")
    results = []

    def saver(k):
        for i in range(8):
            data = ("PK proces %d zapis %d " % (k, i)).encode() * 40
            path = project.content("t%d.docx" % k, data)
            if i % 4 == 3:
                proc = project.run("replace", "1", path)
            else:
                proc = project.run("--id", "1", "save", TYP, NAME, path)
            results.append((data, proc.returncode))

    threads = [threading.Thread(target=saver, args=(k,)) for k in (1, 2, 3)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    saved = [old] + [data for data, code in results if code == 0]
    check_project(project, saved, [old] + [data for data, _ in results], "wspolbiezne")
    expect("wspolbiezne: zakonczone kodem 0", len(saved), 25)
    rows = [r for r in project.rows().values() if r["nazwa"] == NAME]
    expect("wspolbiezne: jeden dokument", len(rows), 1)
    expect("wspolbiezne: wpisy historii", len(rows[0]["meta"]["historia_wersji"]), 24)
    return len(results)


def first_sequence(template):
    data = b"PK nowy dokument " * 80

    def after(project, proc, _state, before, failing, what):
        check_project(project, [data] if proc.returncode == 0 else [], [data], what)
        if proc.returncode != 0 and proc.returncode != -9:
            unchanged(project, before, what)
            expect(what + ": wiersze po bledzie", len(project.rows()), 0)
        if proc.returncode != -9:
            return
        # The next save into the folder removes what the killed one left
        # hidden, and names a file at its name that no row names.
        named = {row["plik_path"] for row in project.rows().values()}
        place = "OPERAT/wygenerowane/%s.docx" % NAME
        unnamed = os.path.exists(os.path.join(project.folder, place)) and place not in named
        again = first_save(project, data)
        if again.returncode != 0:
            fail("%s: nastepny zapis: %s" % (what, again.stderr.decode()[-400:]))
        check_project(project, [data], [data], what + ", potem zapis")
        expect(what + ": pliki tymczasowe po nastepnym zapisie", project.temporary_files(), [])
        warned = ("Plik %s nie należy do żadnego dokumentu bazy" % os.path.join(project.folder, place)
                  in again.stderr.decode())
        expect(what + ": ostrzezenie o pliku bez wiersza", warned, unnamed)

    return sequence_cases(template, "pierwszy", lambda p: None,
                          lambda p, s: first_save(p, data, strace=s), after)


def attach_sequence(template):
    old, new = b"PK tresc generatora " * 50, b"%PDF plik uzytkownika " * 70

    def prepare(project):
        project.content("uzytkownika.docx", new)
        return saved_document(project, old, "zapis przed podlaczeniem")

    def run_case(project, strace):
        return project.run("attach", "1", os.path.join(project.root, "uzytkownika.docx"), strace=strace)

    def after(project, proc, dokument_id, before, failing, what):
        killed = proc.returncode == -9
        check_project(project, [old] + ([new] if proc.returncode == 0 else []), [old, new], what,
                      settled=not killed)
        if proc.returncode == 0:
            entry = project.rows()[dokument_id]["meta"]["historia_wersji"][-1]
            expect(what + ": zrodlo wpisu", (entry["zrodlo"], entry["powod"]),
                   ("plik_uzytkownika", "podłączenie pliku użytkownika"))
        elif not killed:
            unchanged(project, before, what)
            expect(what + ": historia po bledzie",
                   project.rows()[dokument_id]["meta"].get("historia_wersji", []), [])
        else:
            # One more attach of the same file after the kill.
            again = run_case(project, [])
            if again.returncode != 0:
                fail("%s: nastepne podlaczenie: %s" % (what, again.stderr.decode()[-400:]))
            check_project(project, [old, new], [old, new], what + ", potem podlaczenie")
            expect(what + ": pliki tymczasowe po nastepnym podlaczeniu", project.temporary_files(), [])

    return sequence_cases(template, "podlaczenie", prepare, run_case, after)


def delete_sequence(template):
    data = b"PK do usuniecia " * 50

    def prepare(project):
        return saved_document(project, data, "zapis przed usunieciem")

    def after(project, proc, dokument_id, before, failing, what):
        rows = project.rows()
        said = proc.stderr.decode(errors="replace")
        for line in said.splitlines():
            # A file the committed deletion could not remove: the reason in
            # Polish before the library's text.
            reason = {"EIO": "blad odczytu lub zapisu urzadzenia", "ENOSPC": "brak miejsca na dysku"}.get(failing)
            if "Blad usuwania pliku" in line and reason and reason not in line:
                fail("%s: powod bledu usuwania: %s" % (what, line))
        if dokument_id in rows:
            # The row stays only with its file whole.
            check_project(project, [data], [data], what)
            if proc.returncode == 0:
                fail(what + ": usuniecie zakonczone kodem 0 zostawilo wiersz")
        if proc.returncode != 0 and proc.returncode != -9:
            unchanged(project, before, what)

    return sequence_cases(template, "usuniecie", prepare,
                          lambda p, s: p.run("delete", "1", strace=s), after)


def locked_sequence(template):
    """Each command while another connection holds the database past the
    busy timeout: exit 1, every file and row as it was."""
    old, new = b"PK tresc przed " * 50, b"PK tresc po " * 50
    cases = [
        ("nowa wersja", lambda p: first_save(p, new)),
        ("pierwszy zapis", lambda p: first_save(p, new, name="Lista B")),
        ("podlaczenie", lambda p: p.run("attach", "1", p.content("u.docx", new))),
        ("usuniecie", lambda p: p.run("delete", "1")),
    ]
    for what, run_case in cases:
        project = Project(template, "zablokowana")
        if first_save(project, old).returncode != 0:
            fail(what + ": zapis przed blokada")
        before, rows_before = project.files(), project.rows()
        # Held until the command has ended, however long a loaded machine
        # takes to start it: the holder lets go when told on its input.
        holder = subprocess.Popen([sys.executable, "-c", (
            "import sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "c.execute('BEGIN IMMEDIATE')\n"
            "print('held', flush=True)\n"
            "sys.stdin.readline()\n"
            "c.execute('ROLLBACK')\n"), project.database], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        expect(what + ": blokada", holder.stdout.readline().strip(), "held")
        started = time.monotonic()
        proc = run_case(project)
        waited = time.monotonic() - started
        holder.communicate("\n")
        expect(what + ": kod przy zajetej bazie", proc.returncode, 1)
        if waited < 4:
            fail("%s: nie czekano na zajeta baze (%.1f s)" % (what, waited))
        unchanged(project, before, what)
        expect(what + ": wiersze", project.rows(), rows_before)
    return len(cases)


def read_out_sequence(template, row_held):
    """`catalogue read --out` over a file the user has, of a file-held
    document or of one whose content only its row holds (moved into the
    folder on the way): a run that exited 0 wrote the content and, for a
    row-held one, its row names a file holding it; a failed one leaves the
    user's file and the project as they were; after a kill the user's file
    is whole, old or new, and an earlier content kept under its hidden name
    is named by the next read onto it, never removed."""
    data, users = b"PK tresc dokumentu " * 60, b"plik uzytkownika " * 30

    def prepare(project):
        if row_held:
            with sqlite3.connect(project.database) as connection:
                dokument_id = connection.execute(
                    "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, rozszerzenie, "
                    "storage_type, metadane_json, _extra) VALUES (1, 'zewnetrzny', 'W wierszu.pdf', "
                    "'.pdf', 'blob', '{}', '{}')").lastrowid
                connection.execute("INSERT INTO operat_dokumenty_tresc (id, dokument_zewnetrzny) VALUES (?, ?)",
                                   (dokument_id, data))
            connection.close()
        else:
            dokument_id = saved_document(project, data, "zapis przed odczytem")
        project.content("odczyt.docx", users)
        return dokument_id

    def run_case(project, dokument_id, strace=None):
        # A failure names the --out file (or the project's file it met).
        project.targets = [os.path.join(project.root, "odczyt.docx")]
        return project.run("read", str(dokument_id), "--out", project.targets[0], strace=strace)

    def after(project, proc, dokument_id, before, failing, what):
        target = os.path.join(project.root, "odczyt.docx")
        hidden = os.path.join(project.root, ".odczyt.docx.kalviron-poprzedni")
        got = read(target)
        check_project(project, [data] if not row_held else [], [data], what)
        row = project.rows()[dokument_id]
        if row["plik_path"]:
            expect(what + ": plik wiersza", sha(read(os.path.join(project.folder, row["plik_path"]))), sha(data))
        if proc.returncode == 0:
            expect(what + ": plik --out", got, data)
        elif proc.returncode != -9:
            expect(what + ": plik uzytkownika po bledzie", got, users)
            if os.path.exists(hidden):
                fail(what + ": po bledzie zostala ukryta kopia " + hidden)
            moved = row_held and row["plik_path"]
            if moved:
                # The move went before the --out and was committed: the
                # message says where the document's file is now.
                expect(what + ": komunikat o przeniesieniu",
                       os.path.join(project.folder, row["plik_path"]) in proc.stderr.decode(), True)
                before = dict(before, **{row["plik_path"]: data})
            unchanged(project, before, what)
        else:
            if got not in (data, users):
                fail(what + ": plik --out po przerwaniu niepelny")
            kept = read(hidden) if os.path.exists(hidden) else None
            if kept is not None and kept != users:
                fail(what + ": ukryta kopia nie jest wczesniejszym plikiem")
            again = run_case(project, dokument_id)
            if again.returncode != 0:
                fail("%s: nastepny odczyt: %s" % (what, again.stderr.decode()[-400:]))
            expect(what + ": plik --out po nastepnym odczycie", read(target), data)
            if kept is not None:
                expect(what + ": ukryta kopia po nastepnym odczycie", read(hidden), users)
                expect(what + ": nastepny odczyt nazywa ukryta kopie", hidden in again.stderr.decode(), True)

    def sweep_run(project, strace):
        return run_case(project, state_id[0], strace)

    state_id = [None]

    def prepared(project):
        state_id[0] = prepare(project)
        return state_id[0]

    return sequence_cases(template, "odczyt_wiersza" if row_held else "odczyt_pliku", prepared, sweep_run,
                          after)


def traced_env():
    # The leak checker cannot work under a tracer.
    return dict(os.environ, ASAN_OPTIONS=":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"])))


def copied(root, database):
    """A connection to a copy of `database` and its log beside `root` (so
    that the check leaves no file of its own beside the user's), and the
    copy's folder."""
    copy = os.path.join(root + "-odczyt", "projekt.sqlite")
    shutil.rmtree(os.path.dirname(copy), ignore_errors=True)
    os.makedirs(os.path.dirname(copy))
    for suffix in ("", "-wal", "-journal"):
        if os.path.exists(database + suffix):
            shutil.copyfile(database + suffix, copy + suffix)
    return sqlite3.connect(copy), os.path.dirname(copy)


class Seeding:
    """A folder with the register file and, when `template` is given, a copy
    of its seeded database, for `project init` and `gml-source --stamp`."""

    def __init__(self, name, template=None):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        if template:
            shutil.copytree(template, self.root)
        else:
            os.makedirs(self.root)
            shutil.copy(os.path.join(SAMPLES, "dane-EGiB.gml"), os.path.join(self.root, "stan.gml"))
        self.database = os.path.join(self.root, "projekt.sqlite")
        self.folder = os.path.join(self.root, "projekt_operat")
        self.gml = os.path.join(self.root, "stan.gml")

    def run(self, *args, strace=None, timeout=300):
        command = [KALVIRON, *args]
        env = None
        if strace:
            command = ["strace", "-f", "-qq", "-o", os.devnull, *strace, *command]
            env = traced_env()
        return subprocess.run(command, capture_output=True, cwd=self.root, timeout=timeout, env=env)

    def init(self, strace=None):
        return self.run("project", "init", self.database, "--gml", self.gml, strace=strace)

    def stamp(self, strace=None):
        return self.run("gml-source", "--project", self.database, "--stamp", self.gml, strace=strace)

    def listing(self):
        """Every file and folder under the root with the digest of each file;
        of a database's shared-memory index (its "-shm" file) only that it is
        there: it holds no data, and every connection, one that only reads
        included, writes its read marks into it."""
        out = {}
        for base, folders, names in os.walk(self.root):
            for name in folders:
                out[os.path.relpath(os.path.join(base, name), self.root) + "/"] = None
            for name in names:
                path = os.path.join(base, name)
                out[os.path.relpath(path, self.root)] = "jest" if name.endswith("-shm") else sha(read(path))
        return out

    def projects(self):
        """Each project's id -> (its parcels by number, its new-state source),
        read from a copy of the database and its log, so that the check
        leaves no file of its own beside the user's."""
        connection, copy = copied(self.root, self.database)
        try:
            expect("integralnosc bazy", connection.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            out = {}
            for pid, path in connection.execute("SELECT id, gml_stan_nowy_path FROM projekty"):
                parcels = sorted(r[0] for r in connection.execute(
                    "SELECT numer_dzialki FROM dzialki WHERE projekt_id = ?", (pid,)))
                out[pid] = (tuple(parcels), path)
            return out
        finally:
            connection.close()
            shutil.rmtree(copy, ignore_errors=True)


# The writes of one stretch of data (the pages of a project's rows): a
# bounded sweep injects at the first and last few of them and at every
# hundredth, at every other call (each sync, rename, link, removal,
# shortening and creation) always.  KAL_FAULT_SWEEP=full injects at every one.
WRITES_KEPT = 5
WRITES_EVERY = 100


def bounded(points):
    if os.environ.get("KAL_FAULT_SWEEP") == "full":
        return points
    writes = [point for point in points if point[0] in ("write", "pwrite64")]
    kept = set(writes[:WRITES_KEPT] + writes[-WRITES_KEPT:] + writes[::WRITES_EVERY])
    return [point for point in points if point[0] not in ("write", "pwrite64") or point in kept]


def seeding_cases(name, prepare, run_case, after):
    """Runs `run_case` killed, failed with EIO and with ENOSPC at every
    write-side call of a dry run, each time in a fresh copy of the prepared
    folder; `after` checks each run."""
    prepared = Seeding(name + "_wzor")
    state = prepare(prepared)
    dry = Seeding(name + "_probny", prepared.root)
    points = points_of(dry, lambda case, strace: run_case(case, strace))
    # A file put in place, or a commit synced (a command that writes only the database).
    if not any(call in ("rename", "link", "fdatasync") for call, _ in points):
        fail("%s: przebieg nie zmienia zadnego pliku (%d wywolan)" % (name, len(points)))
    print("%s: %d punktow zapisu, wstrzykiwanie w %d" % (name, len(points), len(bounded(points))))
    points = bounded(points)
    runs = 0
    for call, n in points:
        for fault, error in FAULTS:
            case = Seeding(name, prepared.root)
            before = case.listing()
            proc = run_case(case, ["-e", "inject=%s%s:when=%d" % (call, fault, n)])
            what = "%s %s#%d%s" % (name, call, n, fault)
            if error and proc.returncode not in (0, -9):
                expect(what + ": kod", proc.returncode, 1)
                told(proc, error, case, what)
                if "nie jest bazą projektu" in proc.stderr.decode(errors="replace"):
                    fail("%s: blad dysku nazwany obca baza: %s" % (what, proc.stderr.decode()[-600:]))
            after(case, proc, state, before, what)
            runs += 1
    return runs


OLDER_MARKER = {"projekt_id": 1}


def age(case):
    """Makes the seeded database one made before databases kept an id, and
    its folder's marker the older one naming its first project alone."""
    connection = sqlite3.connect(case.database)
    with connection:
        connection.execute("DROP TABLE tozsamosc_bazy")
        # Named from the folder each run works in (its copy of this one), so
        # that the project's row names its own copy of the folder.
        connection.execute("UPDATE projekty SET folder_path = 'projekt_operat'")
    connection.close()
    with open(os.path.join(case.folder, MARKER), "w", encoding="utf-8") as handle:
        json.dump(OLDER_MARKER, handle)


def kept_id(case):
    """The id the database keeps, None when it keeps none (read from a copy)."""
    connection, copy = copied(case.root, case.database)
    try:
        if not connection.execute("SELECT 1 FROM sqlite_master WHERE name = 'tozsamosc_bazy'").fetchone():
            return None
        row = connection.execute("SELECT baza_id FROM tozsamosc_bazy").fetchone()
        return row[0] if row else None
    finally:
        connection.close()
        shutil.rmtree(copy, ignore_errors=True)


def check_older_marker(case, proc, what, completed):
    """The folder's marker names no id but the one the database keeps: the
    older marker as it was, or completed with the database's id, which a
    run that exited 0 (`completed`) has done unless it said it could not."""
    with open(os.path.join(case.folder, MARKER), encoding="utf-8") as handle:
        marker = json.load(handle)
    kept = kept_id(case)
    done = dict(OLDER_MARKER, baza_id=kept) if kept else None
    if marker != OLDER_MARKER and marker != done:
        fail("%s: znacznik %r nazywa id, ktorego baza nie ma (baza: %r)" % (what, marker, kept))
    if completed and marker != done and "nie zapisano znacznika" not in proc.stderr.decode(errors="replace"):
        fail("%s: znacznik nie uzupelniony po udanym przebiegu: %r" % (what, marker))


def marker_temporaries(folder):
    """The marker write's temporaries in `folder` (none when it is not there)."""
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if MARKER_TEMPORARY.match(name))


def init_sequence(existing, older=False):
    """`project init` into a new folder, or over a database that holds a
    project (`older`: one made before databases kept an id, its folder's
    marker the older one): a run that exited 0 has its project whole, with
    the id it printed; a failed one leaves every file as it was (no
    database, log, index or journal of its own, no folder); after a kill,
    the same command again makes a whole project, and names and removes
    what the killed run left of a marker write.  Over the older database
    the folder's marker never names an id the database does not keep, and
    a run that exited 0 completes it."""

    def prepare(case):
        if existing:
            proc = case.init()
            if proc.returncode != 0:
                fail("pierwszy project init: %s" % proc.stderr.decode()[-400:])
            if older:
                age(case)
            return case.projects()
        return {}

    def after(case, proc, earlier, before, what):
        checked(case, proc, earlier, before, what)
        if older:
            check_older_marker(case, proc, what, proc.returncode == 0)

    def checked(case, proc, earlier, before, what):
        if proc.returncode == 0:
            made = case.projects()
            new_id = int(proc.stdout.decode().strip())
            expect(what + ": wczesniejsze projekty", {k: v for k, v in made.items() if k in earlier}, earlier)
            if new_id in earlier or new_id not in made or not made[new_id][0]:
                fail("%s: projekt %d zgloszony, a nie ma go w bazie w calosci" % (what, new_id))
            return
        if proc.returncode != -9:
            expect(what + ": pliki po bledzie", case.listing(), before)
            if existing:
                expect(what + ": projekty po bledzie", case.projects(), earlier)
            return
        # After a kill: the earlier projects whole, and the next run makes its own.
        if existing or os.path.exists(case.database):
            expect(what + ": projekty po przerwaniu",
                   {k: v for k, v in case.projects().items() if k in earlier}, earlier)
        left = marker_temporaries(case.folder)
        again = case.init()
        if again.returncode != 0:
            fail("%s: nastepny project init: %s" % (what, again.stderr.decode()[-400:]))
        # What the killed run left of a marker write is named and removed.
        for path in left:
            if path not in again.stderr.decode(errors="replace"):
                fail("%s: nastepny project init nie nazwal zostawionego pliku %s" % (what, path))
        if marker_temporaries(case.folder):
            fail("%s: po nastepnym project init zostalo %s" % (what, ", ".join(marker_temporaries(case.folder))))
        new_id = int(again.stdout.decode().strip())
        if not case.projects().get(new_id, ((),))[0]:
            fail("%s: nastepny project init: projekt %d niepelny" % (what, new_id))
        if older:
            check_older_marker(case, again, what + ": nastepny project init", True)

    return seeding_cases("init_starsza" if older else "init_istniejaca" if existing else "init_nowa",
                         prepare, lambda case, strace: case.init(strace=strace), after)


def init_concurrent_sequence():
    """Four `project init` into one new database at once, twice: every run
    exits 0 with an id of its own, and each id is a whole project."""
    case = Seeding("init_wspolbiezne")
    runs = []
    for _ in range(2):
        procs = [subprocess.Popen([KALVIRON, "project", "init", case.database, "--gml", case.gml],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=case.root)
                 for _ in range(4)]
        for proc in procs:
            out, err = proc.communicate(timeout=600)
            if proc.returncode != 0:
                fail("init_wspolbiezne: %s" % err.decode()[-400:])
            runs.append(int(out.decode().strip()))
    expect("init_wspolbiezne: rozne id", len(set(runs)), len(runs))
    made = case.projects()
    expect("init_wspolbiezne: projekty", sorted(made), sorted(runs))
    whole = {v[0] for v in made.values()}
    if len(whole) != 1 or not next(iter(whole)):
        fail("init_wspolbiezne: projekty niepelne lub rozne")
    return len(runs) + init_one_folder_two_databases()


def init_one_folder_two_databases():
    """Two `project init` of two databases in different folders into one new
    project folder at once: both wait for the folder's lock (held here until
    each of them has tried it), then exactly one takes the folder and the
    other is refused, naming the folder and the database whose marker it
    now holds, and leaves no database of its own."""
    what = "init_jeden_folder"
    root = os.path.join(WORK, what)
    shutil.rmtree(root, ignore_errors=True)
    folder = os.path.join(root, "wspolny_operat")
    os.makedirs(folder)
    gml = os.path.join(root, "stan.gml")
    shutil.copy(os.path.join(SAMPLES, "dane-EGiB.gml"), gml)
    cases = []
    for name in ("a", "b"):
        case = Seeding(what + "_" + name)
        os.remove(case.gml)
        cases.append(case)
    waits = re.compile(r"flock\(\d+<%s>, LOCK_EX\|LOCK_NB\) = -1 EAGAIN" % re.escape(folder))
    holder = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    procs = []
    try:
        for case in cases:
            trace = os.path.join(case.root + "-slad.txt")
            procs.append((subprocess.Popen(
                ["strace", "-f", "-qq", "-y", "--seccomp-bpf", "-e", "trace=flock", "-o", trace,
                 KALVIRON, "project", "init", case.database, "--gml", gml, "--folder", folder],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=case.root, env=traced_env()), trace))
        deadline = time.time() + 300
        for proc, trace in procs:
            while not (os.path.exists(trace) and waits.search(open(trace, encoding="utf-8",
                                                                   errors="replace").read())):
                if proc.poll() is not None or time.time() > deadline:
                    fail("%s: project init nie czekal na blokade folderu projektu (kod %r)"
                         % (what, proc.returncode))
                time.sleep(0.05)
    finally:
        fcntl.flock(holder, fcntl.LOCK_UN)
        os.close(holder)
    results = []
    for proc, trace in procs:
        out, err = proc.communicate(timeout=600)
        os.remove(trace)
        results.append((proc.returncode, out.decode(), err.decode(errors="replace")))
    expect(what + ": kody", sorted(r[0] for r in results), [0, 1])
    won = 0 if results[0][0] == 0 else 1
    winner, loser = cases[won], cases[1 - won]
    expect(what + ": id projektu", results[won][1], "1\n")
    winner_id = kept_id(winner)
    with open(os.path.join(folder, MARKER), encoding="utf-8") as handle:
        expect(what + ": znacznik", json.load(handle), {"projekt_id": 1, "baza_id": winner_id})
    refusal = ("kalviron project init: Folder %s należy do innej bazy projektu: jego znacznik %s "
               "nazywa bazę %s \\(projekt 1\\), a ta baza ma id [0-9a-f]{32}\\. Podaj inny folder "
               "\\(--folder\\)\\.\n$" % (re.escape(folder), re.escape(os.path.join(folder, MARKER)),
                                          winner_id))
    if not re.search(refusal, results[1 - won][2]):
        fail("%s: odmowa: %r (wzor %r)" % (what, results[1 - won][2][-700:], refusal))
    expect(what + ": standardowe wyjscie odmowy", results[1 - won][1], "")
    expect(what + ": pliki odrzuconej bazy", os.listdir(loser.root), [])
    if not winner.projects().get(1, ((),))[0]:
        fail("%s: projekt bazy, ktora wziela folder, niepelny" % what)
    return len(results)


def stamp_sequence():
    """`gml-source --stamp`: a run that exited 0 has the stamped data in the
    project; a failed one leaves every file as it was."""

    def prepare(case):
        proc = case.init()
        if proc.returncode != 0:
            fail("project init: %s" % proc.stderr.decode()[-400:])
        # The stamp changes the project's source path: a copy of the file.
        connection = sqlite3.connect(case.database)
        with connection:
            connection.execute("UPDATE projekty SET gml_stan_nowy_path = 'inny.gml'")
        connection.close()
        return case.projects()

    def after(case, proc, earlier, before, what):
        now = case.projects()
        if proc.returncode == 0:
            expect(what + ": zrodlo po zapisie", [v[1] for v in now.values()], [case.gml])
        elif proc.returncode != -9:
            expect(what + ": pliki po bledzie", case.listing(), before)
            expect(what + ": projekt po bledzie", now, earlier)

    return seeding_cases("stemplowanie", prepare, lambda case, strace: case.stamp(strace=strace), after)


# The sequences above, by the writing mark of the command table they sweep
# (its entry and the option or action that switches it on).
SWEPT = {
    ("catalogue", "save"): ["version", "first", "concurrent", "locked"],
    ("catalogue", "replace"): ["replace", "concurrent"],
    ("catalogue", "attach"): ["attach", "locked"],
    ("catalogue", "delete"): ["delete", "locked"],
    ("catalogue", "read"): ["read_file", "read_row"],
    ("project", "init"): ["init_new", "init_existing", "init_older", "init_concurrent"],
    ("gml-source", "--stamp"): ["stamp"],
    # The demo's steps are the commands above, each swept in its writing form.
    ("demo", ""): ["init_new", "commands"],
}


def writing_forms():
    """Every writing mark of the command table with the run of
    command_runs.py that the "commands" sequence sweeps it by, or None when
    a sequence of its own sweeps it: (entry, option or action, run)."""
    entries = command_runs.table(TABLE)
    forms = []
    for name, marks in sorted(entries.items()):
        for mark in marks:
            if not command_runs.writing(mark):
                continue
            if (name, mark["gdy"]) in SWEPT:
                forms.append((name, mark["gdy"], None))
                continue
            runs = [args for args in command_runs.RUNS if command_runs.entry_of(args) == name
                    and (not mark["gdy"] or mark["gdy"] in args[1:])]
            if not runs:
                fail("zapis %r polecenia %r z tabeli nie ma sekwencji w tym przegladzie" % (mark["gdy"], name))
            forms.append((name, mark["gdy"], runs[0]))
    return forms


def sampled(points):
    """The points of a command's sweep: every sync, rename, link and removal,
    and of the other calls (writes, creations, shortenings) the first and
    last few and every COMMAND_EVERY-th of each; KAL_FAULT_SWEEP=full: all."""
    if os.environ.get("KAL_FAULT_SWEEP") == "full":
        return points
    always = ("fdatasync", "fsync", "rename", "link", "unlink")
    kept = set()
    for call in {call for call, _ in points if call not in always}:
        of_call = [point for point in points if point[0] == call]
        kept.update(of_call[:COMMAND_KEPT] + of_call[-COMMAND_KEPT:] + of_call[::COMMAND_EVERY])
    return [point for point in points if point[0] in always or point in kept]


# Of each other call of a writing form, CTest injects at the first and last
# COMMAND_KEPT and every COMMAND_EVERY-th (so that the shares fit the test
# run's time, docs/developing.md).
COMMAND_KEPT = 3
COMMAND_EVERY = 20
# The temporary folder (TMPDIR) of the runs of the writing forms.
SCRATCH = os.path.join(WORK, "tymczasowe")


def scratch_left():
    """What the runs left in their temporary folder."""
    return sorted(os.path.relpath(os.path.join(base, name), SCRATCH)
                  for base, folders, names in os.walk(SCRATCH) for name in folders + names)


def clear_scratch():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)


class CommandCase:
    """The demo's project with a run of one writing form on it: the run's
    targets are the files it names under the work folder's "wyniki", and,
    when it writes the project, the database and the project folders."""

    def __init__(self, fixture, args, marks):
        self.fixture, self.args = fixture, args
        self.root = fixture.work
        self.database = fixture.database
        self.folder = os.path.join(fixture.work, "demo", "operat")
        held = command_runs.marks_of(marks, args)
        self.project = any(mark["baza"] or mark["plik_projektu"] for mark in held)
        command = fixture.command(args)
        outputs = os.path.join(fixture.work, "wyniki")
        self.targets = [a for a in command if a.startswith(outputs + "/")]

    def run(self, strace=None):
        command = self.fixture.command(self.args)
        # The system's temporary folder of the run: one of its own, outside
        # the work folder, so that what a run leaves there is seen.
        os.makedirs(SCRATCH, exist_ok=True)
        env = dict(command_runs.traced_env() if strace else dict(os.environ, PROJ_NETWORK="OFF"), TMPDIR=SCRATCH)
        if strace:
            command = ["strace", "-f", "-qq", "-o", os.devnull, *strace, *command]
        return subprocess.run(command, capture_output=True, cwd=self.root, timeout=900, env=env)

    def listing(self, masked=False):
        """Every file under the work folder by its digest (`masked`: of its
        bytes with their time stamps masked); the project database by its
        rows (with its -wal, as every reader sees them), a journal left
        beside it by its presence, its -shm index not at all (it holds no
        data)."""
        digest = masked_sha if masked else sha
        out = {}
        for base, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(base, name)
                if path == self.database:
                    out[path] = "wiersze " + sha("\n".join(self.dump()).encode())
                elif path in (self.database + "-wal", self.database + "-shm"):
                    continue
                else:
                    out[path] = "jest" if path == self.database + "-journal" else digest(read(path))
        return out

    def dump(self):
        connection, folder = copied(self.root, self.database)
        try:
            return list(connection.iterdump())
        finally:
            connection.close()
            shutil.rmtree(folder, ignore_errors=True)

    def ours(self, path):
        """Whether `path` is one of the run's targets."""
        if any(path == t or path.startswith(t.rstrip("/") + "/") or
               os.path.dirname(path) == os.path.dirname(t) and os.path.basename(path).startswith(
                   "." + os.path.basename(t)) for t in self.targets):
            return True
        if not self.project:
            return False
        demo = os.path.join(self.root, "demo")
        return path.startswith(self.database) or any(
            path.startswith(os.path.join(demo, folder) + "/") for folder in ("operat", "operat-podzial"))

    def documents(self):
        """The catalogue's rows: id -> (file, metadata, the digest of its
        bytes with their time stamps masked, the folder of its project, where
        its file and archive copies lie), read from a copy of the database."""
        connection, copy = copied(self.root, self.database)
        try:
            expect("integralnosc bazy", connection.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            out = {}
            for dokument_id, path, meta, folder in connection.execute(
                    "SELECT o.id, o.plik_path, o.metadane_json, p.folder_path FROM operat_dokumenty o "
                    "LEFT JOIN projekty p ON p.id = o.projekt_id"):
                folder = folder or self.folder
                full = os.path.join(folder, path) if path else None
                digest = masked_sha(read(full)) if full and os.path.isfile(full) else None
                out[dokument_id] = (path, json.loads(meta or "{}"), digest, folder)
            return out
        finally:
            connection.close()
            shutil.rmtree(copy, ignore_errors=True)


def catalogue_whole(case, known, what, settled=False):
    """Each row of the catalogue names a file holding bytes some run wrote
    whole or the fixture had (`known`: digests of bytes with their time
    stamps masked), and each history entry's archive holds the digest it
    names.  `settled` (after a run that exited 0): a row's file holds the
    version its history's last entry names."""
    for dokument_id, (path, meta, _, folder) in case.documents().items():
        history = meta.get("historia_wersji", [])
        if path:
            full = os.path.join(folder, path)
            if not os.path.isfile(full):
                fail("%s: wiersz %d wskazuje brakujacy plik %s" % (what, dokument_id, path))
            if masked_sha(read(full)) not in known:
                fail("%s: wiersz %d wskazuje plik %s o tresci, ktorej zaden przebieg nie zapisal" %
                     (what, dokument_id, path))
            if settled and history and history[-1].get("nowy_sha256"):
                expect("%s: ostatni wpis historii %d a tresc pliku %s" % (what, dokument_id, path),
                       history[-1]["nowy_sha256"], sha(read(full)))
        for entry in history:
            if entry.get("archiwum"):
                full = os.path.join(folder, entry["archiwum"])
                if not os.path.isfile(full):
                    fail("%s: historia %d wskazuje brakujace archiwum %s" % (what, dokument_id, entry["archiwum"]))
                expect(what + ": skrot archiwum", sha(read(full)), entry["poprzedni_sha256"])


def command_form_sequence(fixture, name, args, marks):
    """One writing form killed, failed with EIO and with ENOSPC at each
    write-side call of its sampled points, on a fresh copy of the demo's
    project each time: a run that exited 0 left its files and the rows it
    writes as a run without a fault leaves them (by the digest of their
    bytes with their time stamps masked, in which two runs without a fault
    agree), and every file outside its targets as it was; a
    failed run left every file as it was and named the file; after a kill no
    file outside its targets changed, and the same command again ends as a
    run without a fault, naming an earlier file it kept hidden.  Every run
    leaves the catalogue's rows naming whole files and its history's archives
    holding the digests they name, and nothing in its temporary folder
    (TMPDIR) but after a kill, whose leftovers the next run removes."""
    fixture.restore()
    case = CommandCase(fixture, args, marks)
    KNOWN_UUIDS.clear()
    KNOWN_UUIDS.update(known_uuids([fixture.work, os.path.join(fixture.examples, "demo")]))
    pristine, pristine_masked = case.listing(), case.listing(masked=True)
    points = points_of(case, lambda c, strace: c.run(strace=strace))
    outcomes = []
    for _ in range(2):
        fixture.restore()
        clear_scratch()
        clean = case.run()
        if clean.returncode != 0:
            fail("%s: przebieg bez bledu: %s" % (name, clean.stderr.decode()[-400:]))
        if scratch_left():
            fail("%s: przebieg bez bledu zostawil w folderze tymczasowym %s" % (name, ", ".join(scratch_left())))
        outcomes.append((case.listing(masked=True), case.documents() if case.project else {}))
    (done, rows), (twice, rows_twice) = outcomes
    # Two runs without a fault write the same bytes but for their time
    # stamps, whatever second each ran in: what a faulted run left is
    # compared with them always.
    for path in set(done) | set(twice):
        if case.ours(path) and not path.startswith(fixture.work + "/demo/") and done.get(path) != twice.get(path):
            fail("%s: dwa przebiegi bez bledu zapisaly rozny plik %s" % (name, path))
    for dokument_id in set(rows) | set(rows_twice):
        if rows.get(dokument_id, (None,) * 4)[2] != rows_twice.get(dokument_id, (None,) * 4)[2]:
            fail("%s: dwa przebiegi bez bledu zapisaly rozny plik wiersza %d" % (name, dokument_id))
    known = set(pristine_masked.values()) | set(done.values())

    def as_without_fault(what, listing):
        """The run's user files and rows as a run without a fault left them
        (`listing` by the digests of bytes with their time stamps masked)."""
        for path in done:
            if case.ours(path) and not path.startswith(fixture.work + "/demo/"):
                if listing.get(path) != done[path]:
                    fail("%s: %s nie jest zapisany jak bez bledu" % (what, path))
        if case.project:
            now = case.documents()
            for dokument_id, (path, _, digest, _) in rows.items():
                if dokument_id not in now:
                    fail("%s: brak wiersza %d zapisanego bez bledu" % (what, dokument_id))
                if now[dokument_id][2] != digest:
                    fail("%s: plik wiersza %d nie jest zapisany jak bez bledu" % (what, dokument_id))

    print("%s: %d punktow zapisu, wstrzykiwanie w %d" % (name, len(points), len(sampled(points))))
    runs = 0
    for call, n in sampled(points):
        for fault, error in FAULTS:
            fixture.restore()
            clear_scratch()
            proc = case.run(["-e", "inject=%s%s:when=%d" % (call, fault, n)])
            what = "%s %s#%d%s" % (name, call, n, fault)
            # A run leaves nothing in its temporary folder, but where it was
            # killed or the device refused a removal there: the next run
            # removes that.
            scratch_kept = proc.returncode != -9 and scratch_left()
            if scratch_kept and call != "unlink":
                fail("%s: w folderze tymczasowym zostalo %s" % (what, ", ".join(scratch_kept)))
            now = case.listing()
            for path in set(pristine) | set(now):
                if not case.ours(path) and now.get(path) != pristine.get(path):
                    fail("%s: zmieniony plik spoza celow polecenia: %s" % (what, path))
            if case.project:
                catalogue_whole(case, known, what, settled=proc.returncode == 0)
            if proc.returncode == 0:
                as_without_fault(what + ", zakonczony kodem 0", case.listing(masked=True))
            elif proc.returncode != -9:
                expect(what + ": kod", proc.returncode, 1)
                told(proc, error, case, what)
                for path in set(pristine) | set(now):
                    if now.get(path) != pristine.get(path):
                        fail("%s: nieudany przebieg zmienil plik %s" % (what, path))
            else:
                repeat = case.run()
                if repeat.returncode != 0:
                    fail("%s: nastepny przebieg: %s" % (what, repeat.stderr.decode()[-400:]))
                # What the killed run left in the temporary folder goes with
                # the next run.
                if scratch_left():
                    fail("%s: po nastepnym przebiegu w folderze tymczasowym zostalo %s" %
                         (what, ", ".join(scratch_left())))
                after = case.listing()
                as_without_fault(what + ", potem przebieg", case.listing(masked=True))
                for path in set(after) - set(done):
                    if not case.ours(path):
                        fail("%s: po nastepnym przebiegu zostal plik %s" % (what, path))
                    if os.path.basename(path).startswith(".") and path not in repeat.stderr.decode():
                        fail("%s: nastepny przebieg nie nazwal zostawionego pliku %s" % (what, path))
                if case.project:
                    catalogue_whole(case, known | set(case.listing(masked=True).values()),
                                    what + ", potem przebieg", settled=True)
            if scratch_kept:
                if case.run().returncode != 0 or scratch_left():
                    fail("%s: nastepny przebieg nie usunal z folderu tymczasowego %s" %
                         (what, ", ".join(scratch_kept)))
            runs += 1
    return runs


# Writing forms with a fault the sweep found and that is not mended yet: a
# share leaves them out, saying so; KAL_FAULT_FORM still runs one of them.
OPEN_FAULTS = {
}


def commands_sequence(share):
    """The K-th of N shares of the writing forms that no sequence of their
    own sweeps."""
    k, n = (int(x) for x in share.split("/"))
    entries = command_runs.table(TABLE)
    fixture = command_runs.Fixture(KALVIRON, os.path.abspath(EXAMPLES), os.path.abspath(SAMPLES),
                                   os.path.join(WORK, "praca"))
    fixture.make()
    forms = [form for form in writing_forms() if form[2] is not None]
    runs = 0
    only = os.environ.get("KAL_FAULT_FORM")
    for index, (name, when, args) in enumerate(forms):
        if index % n != k - 1 or only and only != "%s %s" % (name, when):
            continue
        if not only and "%s %s" % (name, when) in OPEN_FAULTS:
            print("pominieto %s %s: %s" % (name, when, OPEN_FAULTS["%s %s" % (name, when)]))
            continue
        runs += command_form_sequence(fixture, "%s %s" % (name, when or "(zawsze)"), args, entries[name])
    fixture.remove()
    shutil.rmtree(SCRATCH, ignore_errors=True)
    return runs


def main():
    os.makedirs(WORK, exist_ok=True)
    if TABLE:
        # A writing mark with no sequence fails every sequence.
        writing_forms()
    if shutil.which("strace") is None:
        fail("brak programu strace (scripts/install-deps)")
    if SEQUENCE.startswith("commands:"):
        runs = commands_sequence(SEQUENCE.split(":", 1)[1])
        print("%s: %d przebiegow" % (SEQUENCE, runs))
        return
    template = os.path.join(WORK, "wzor")
    seed(template)
    sequences = {"version": version_sequence, "replace": lambda t: version_sequence(t, replace=True),
                 "concurrent": concurrent_sequence, "first": first_sequence, "attach": attach_sequence,
                 "delete": delete_sequence, "locked": locked_sequence,
                 "init_new": lambda t: init_sequence(False), "init_existing": lambda t: init_sequence(True),
                 "init_older": lambda t: init_sequence(True, older=True),
                 "stamp": lambda t: stamp_sequence(), "init_concurrent": lambda t: init_concurrent_sequence(),
                 "read_file": lambda t: read_out_sequence(t, False),
                 "read_row": lambda t: read_out_sequence(t, True)}
    runs = sequences[SEQUENCE](template)
    print("%s: %d przebiegow" % (SEQUENCE, runs))


if __name__ == "__main__":
    main()
