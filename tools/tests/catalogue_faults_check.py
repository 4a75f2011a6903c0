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
another connection holds the database).
"""
import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import threading
import time

KALVIRON, SAMPLES, WORK, SEQUENCE = sys.argv[1:5]
TYP = "wzde_dzialka"
NAME = "Lista A"
# The calls that end a step of a save: a file synced, put in place or
# removed, the database written.
STEP_CALLS = ["fdatasync", "fsync", "rename", "link", "unlink", "pwrite64"]
ARCHIVE = "ARCHIWUM_WERSJI"
MARKER = ".kalviron_projekt.json"
TEMPORARY = re.compile(r"^\.kalviron_(import_)?[0-9a-f]{12}$")
TEMPORARY_IN_TEXT = re.compile(r"\.kalviron_(import_)?[0-9a-f]{12}")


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
    if project.database not in said and project.folder not in said:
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
        # After a kill, the next run records the file as it finds it.
        row = project.rows()[dokument_id]
        found = read(os.path.join(project.folder, row["plik_path"]))
        again = run_case(project, third)
        if again.returncode != 0:
            fail("%s: nastepny zapis: %s" % (what, again.stderr.decode()[-400:]))
        check_project(project, saved + [third], [first, old, new, third], what + ", potem zapis")
        entry = project.rows()[dokument_id]["meta"]["historia_wersji"][-1]
        expect(what + ": zastany plik w historii", entry["poprzedni_sha256"], sha(found))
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


def main():
    os.makedirs(WORK, exist_ok=True)
    if shutil.which("strace") is None:
        fail("brak programu strace (scripts/install-deps)")
    template = os.path.join(WORK, "wzor")
    seed(template)
    sequences = {"version": version_sequence, "replace": lambda t: version_sequence(t, replace=True),
                 "concurrent": concurrent_sequence, "first": first_sequence, "attach": attach_sequence,
                 "delete": delete_sequence, "locked": locked_sequence}
    runs = sequences[SEQUENCE](template)
    print("%s: %d przebiegow" % (SEQUENCE, runs))


if __name__ == "__main__":
    main()
