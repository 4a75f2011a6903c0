#!/usr/bin/env python3
"""Every form of the command table that writes a user's file, run on the
demo's project with its target set to a file of a project: the project
database, its -wal, the folder marker, a catalogued document's file and an
archive copy of one of its versions, each of the demo's own project and of
another project (another database).  A form that names its file (--out,
--settings) is given the file itself; a form that writes into a folder
(--out-dir, an export's folder) is given a folder whose every file it wrote
in a run without a fault is a symbolic link to that file.  A document kind
is also run with --save beside its target.  Each such run exits 1 with a
sentence naming the file, and changes no byte of any of those files, nor
adds, changes or removes a file or a folder of either project (the database
by its content, its -wal by its presence and content; the -shm index holds
no data).

  command_targets_check.py KALVIRON COMMAND_TABLE EXAMPLES SAMPLES WORK_DIR
"""
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import command_runs  # noqa: E402

KALVIRON, TABLE, EXAMPLES, SAMPLES, WORK = map(os.path.abspath, sys.argv[1:6])


def fail(message):
    raise SystemExit("BLAD: " + message)


def sha(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def run(command, cwd):
    env = dict(os.environ, PROJ_NETWORK="OFF")
    return subprocess.run(command, capture_output=True, cwd=cwd, timeout=900, env=env)


def project_files(database):
    """The folder of each project of `database` and, in it, the file of a
    document row and the archive copy an entry of a document's history
    names (read from a copy, so that nothing is written beside it)."""
    copy = database + ".kopia-odczytu"
    shutil.copyfile(database, copy)
    if os.path.exists(database + "-wal"):
        shutil.copyfile(database + "-wal", copy + "-wal")
    connection = sqlite3.connect(copy)
    try:
        folder, = connection.execute("SELECT folder_path FROM projekty ORDER BY id LIMIT 1").fetchone()
        folder = os.path.normpath(os.path.join(os.path.dirname(database), folder))
        catalogued = archived = None
        for plik, meta in connection.execute(
                "SELECT plik_path, metadane_json FROM operat_dokumenty WHERE projekt_id = 1 ORDER BY id"):
            if plik and catalogued is None and os.path.isfile(os.path.join(folder, plik)):
                catalogued = os.path.join(folder, plik)
            for entry in json.loads(meta or "{}").get("historia_wersji", []):
                copy_of = entry.get("archiwum") if isinstance(entry, dict) else None
                if copy_of and archived is None and os.path.isfile(os.path.join(folder, copy_of)):
                    archived = os.path.join(folder, copy_of)
    finally:
        connection.close()
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(copy + suffix):
                os.remove(copy + suffix)
    if catalogued is None or archived is None:
        fail("projekt bazy %s nie ma pliku dokumentu lub kopii archiwalnej (plik %s, kopia %s)"
             % (database, catalogued, archived))
    return folder, catalogued, archived


class State:
    """Every file and folder of the two projects (their databases by content,
    their -wal by presence and content, no -shm) by its digest."""

    def __init__(self, databases, folders):
        self.databases, self.folders = databases, folders

    def take(self):
        out = {}
        for database in self.databases:
            for suffix in ("", "-wal", "-journal"):
                if os.path.exists(database + suffix):
                    out[database + suffix] = sha(database + suffix)
        for folder in self.folders:
            for base, names, files in os.walk(folder):
                for name in names:
                    out[os.path.join(base, name)] = "folder"
                for name in files:
                    path = os.path.join(base, name)
                    out[path] = "link" if os.path.islink(path) else sha(path)
        return out


def differences(before, after):
    return (["nowy " + p for p in sorted(set(after) - set(before))]
            + ["usuniety " + p for p in sorted(set(before) - set(after))]
            + ["zmieniony " + p for p in sorted(p for p in set(before) & set(after) if before[p] != after[p])])


def target_of(args):
    """How the run names what it writes: ("file", index of the value) or
    ("folder", index of the folder), or None for a form that writes none."""
    for option in ("--out", "--settings"):
        if option in args:
            return "file", args.index(option) + 1
    if "--out-dir" in args:
        return "folder", args.index("--out-dir") + 1
    if args[0] == "export-full":
        return "folder", 2
    if args[0] == "export-diff":
        return "folder", 3
    if args[0] == "document" and "--save" not in args:
        # The default file (or files) in the working folder.
        return "bare", None
    return None


def user_file_forms(entries):
    """Every run of command_runs.RUNS whose marks write a user's file, and
    each document kind's such run with --save beside it."""
    forms = []
    for args in command_runs.RUNS:
        name = command_runs.entry_of(args)
        marks = entries[name] + (entries.get("document", []) if name.startswith("document ") else [])
        held = command_runs.marks_of(marks, args)
        if not any(mark["plik_uzytkownika"] for mark in held) or args[0] == "demo":
            # The demo's user's files are those of its steps, each a form here.
            continue
        if target_of(args) is None:
            fail("przebieg %r zapisuje plik uzytkownika, lecz ten test nie wie, ktory" % args)
        forms.append(args)
        if args[0] == "document" and target_of(args)[0] != "bare":
            forms.append(args + ["--save"])
    return forms


def main():
    entries = command_runs.table(TABLE)
    os.makedirs(WORK, exist_ok=True)
    fixture = command_runs.Fixture(KALVIRON, EXAMPLES, SAMPLES, os.path.join(WORK, "praca"))
    fixture.make()
    work = fixture.work
    kalviron = [KALVIRON, "-q"]
    gml = os.path.join(EXAMPLES, "demo", "zasob.gml")
    # Another project, in a database of its own, with a document saved in
    # two versions (the first kept as an archive copy).
    other_db = os.path.join(work, "inny", "inny.sqlite")
    os.makedirs(os.path.dirname(other_db))
    steps = [["project", "init", other_db, "--gml", gml, "--folder", os.path.join(work, "inny", "inny_operat")]]
    own_versions = [["document", "okladka", "--project", fixture.database, "--id", "1", "--save",
                     "--data-zakonczenia", date] for date in ("01.06.2024", "02.06.2024")]
    steps += own_versions
    steps += [["document", "okladka", "--project", other_db, "--save", "--data-zakonczenia", date]
              for date in ("01.06.2024", "02.06.2024")]
    for step in steps:
        proc = run(kalviron + step, work)
        if proc.returncode != 0:
            fail("przygotowanie %s: kod %d: %s" % (" ".join(step), proc.returncode, proc.stderr.decode()[-600:]))
    own_folder, own_catalogued, own_archived = project_files(fixture.database)
    other_folder, other_catalogued, other_archived = project_files(other_db)
    targets = [
        ("baza projektu", fixture.database),
        ("-wal bazy projektu", fixture.database + "-wal"),
        ("znacznik folderu", os.path.join(own_folder, ".kalviron_projekt.json")),
        ("plik dokumentu", own_catalogued),
        ("kopia archiwalna", own_archived),
        ("baza innego projektu", other_db),
        ("znacznik folderu innego projektu", os.path.join(other_folder, ".kalviron_projekt.json")),
        ("plik dokumentu innego projektu", other_catalogued),
        ("kopia archiwalna innego projektu", other_archived),
    ]
    shutil.rmtree(fixture.pristine, ignore_errors=True)
    state = State([fixture.database, other_db], [own_folder, other_folder])
    before = state.take()
    problems = []
    forms = user_file_forms(entries)
    names = {}
    for args in forms:
        command = fixture.command(args)[1:]
        kind, index = target_of(command)
        written = []
        if kind == "bare":
            # Its default files, from a run without a fault, in the working folder.
            present = set(os.listdir(work))
            proc = run(kalviron + command, work)
            written = sorted(set(os.listdir(work)) - present)
            if proc.returncode != 0 or not written:
                problems.append("%s: kod %d, pliki domyslne %s: %s" % (" ".join(args), proc.returncode, written,
                                                                      proc.stderr.decode(errors="replace")[-400:]))
                continue
            for name in written:
                os.remove(os.path.join(work, name))
        elif kind == "folder" and args[-1] == "--save":
            # The names of the same run without --save.
            written = names.get(tuple(args[:-1]))
            if not written:
                continue
        elif kind == "folder":
            # The names the form writes into its folder, from a run without a fault.
            folder = command[index]
            # Empty, as an export wants its folder.
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            proc = run(kalviron + command, work)
            if proc.returncode != 0:
                problems.append("%s: kod %d bez bledu: %s" % (" ".join(args), proc.returncode,
                                                              proc.stderr.decode(errors="replace")[-400:]))
                continue
            written = sorted(os.path.relpath(os.path.join(base, name), folder)
                             for base, _, names in os.walk(folder) for name in names if not name.startswith("."))
            if not written:
                problems.append("%s: nie zapisal zadnego pliku w %s" % (" ".join(args), folder))
                continue
            names[tuple(args)] = written
            if state.take() != before:
                fail("%s bez bledu zmienil projekt:\n  %s" % (" ".join(args),
                                                           "\n  ".join(differences(before, state.take()))))
        for what, target in targets:
            aimed = list(command)
            if kind == "file":
                aimed[index] = target
                named = target
            elif kind == "bare":
                for name in written:
                    os.symlink(target, os.path.join(work, name))
                named = written[0]
            else:
                folder = command[index]
                shutil.rmtree(folder, ignore_errors=True)
                for name in written:
                    os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                    os.symlink(target, os.path.join(folder, name))
                named = os.path.join(folder, written[0])
            proc = run(kalviron + aimed, work)
            err = proc.stderr.decode(errors="replace")
            shown = "%s z celem: %s (%s)" % (" ".join(args), what, target)
            if proc.returncode != 1:
                problems.append("%s: kod %d, nie 1: %s" % (shown, proc.returncode, err[-400:]))
            elif "można zapisać pliku" not in err or (kind == "file" and named not in err):
                problems.append("%s: komunikat nie nazywa pliku: %s" % (shown, err[-400:]))
            after = state.take()
            if after != before:
                problems.append("%s: zmienil pliki projektow:\n    %s" % (shown, "\n    ".join(
                    differences(before, after))))
                fail("\n  ".join(problems))
            print("%-90.90s kod %d" % (shown, proc.returncode))
            for name in written if kind == "bare" else []:
                os.remove(os.path.join(work, name))
        if kind == "folder":
            shutil.rmtree(command[index], ignore_errors=True)
    # A file of a project's OPERAT/ is written only by a command given that
    # project's database (and not named by a row); a run that saves into the
    # project (or moves a document into it) checks its file before it does,
    # so a refused one saves nothing; a database is told by its content.
    backup = os.path.join(work, "zapas.bin")
    shutil.copyfile(fixture.database, backup)
    mine = os.path.join(own_folder, "OPERAT", "wlasna.docx")
    okladka = ["document", "okladka", "--project"]
    cases = [
        (okladka + [fixture.database, "--out", mine], 0, None),
        (okladka + [other_db, "--out", mine], 1, "to plik folderu OPERAT projektu z folderu " + own_folder +
         ", a polecenie nie dostało bazy tego projektu"),
        (["entities", gml, "--out", mine], 1, "a polecenie nie dostało bazy tego projektu"),
        (okladka + [fixture.database, "--save", "--out", os.path.join(own_folder, "OPERAT", "wygenerowane",
                                                                     "nowa.docx")],
         1, ", do którego zapisuje polecenie"),
        (["catalogue", "--project", fixture.database, "read", str(fixture.row), "--out", mine], 1,
         ", do którego zapisuje polecenie"),
        (okladka + [fixture.database, "--save", "--out", os.path.join(work, "brak", "o.docx")], 1,
         "(nie ma folderu " + os.path.join(work, "brak") + ")"),
        (["document", "sprawozdanie", "--project", fixture.database, "--data",
          os.path.join(work, "demo", "sprawozdanie.json"), "--save", "--out", os.path.join(work, "brak", "s.docx")],
         1, "(nie ma folderu " + os.path.join(work, "brak") + ")"),
        (["document", "wykaz-gruntowy", "--project", fixture.database, "--id", "2", "--save", "--out-dir",
          os.path.join(own_folder, "ARCHIWUM_WERSJI")], 1, "to plik archiwum wersji projektu z folderu " + own_folder),
        (["entities", gml, "--out", fixture.database], 1,
         "kalviron entities: nie można zapisać pliku %s (to baza danych projektu)\n" % fixture.database),
        (["entities", gml, "--out", os.path.join(work, "demo", "..", "demo", "projekt.sqlite-journal")], 1,
         "(to plik -journal bazy danych projektu %s)" % fixture.database),
        (["entities", gml, "--out", backup], 1, "(to baza danych projektu)"),
    ]
    for args, rc, said in cases:
        before = state.take()
        proc = run(kalviron + args, work)
        err = proc.stderr.decode(errors="replace")
        shown = " ".join(args)
        if proc.returncode != rc or (said is not None and said not in err):
            problems.append("%s: kod %d (oczekiwany %d): %s" % (shown, proc.returncode, rc, err[-500:]))
        after = state.take()
        changed = differences(before, after)
        if rc == 0 and changed != ["nowy " + mine]:
            problems.append("%s: zmiany %s, nie sam nowy plik" % (shown, changed))
        if rc != 0 and changed:
            problems.append("%s: odmowa zmienila pliki projektow:\n    %s" % (shown, "\n    ".join(changed)))
        if os.path.exists(mine) and rc == 0:
            os.remove(mine)
        print("%-90.90s kod %d" % (shown, proc.returncode))
    if problems:
        fail("polecenia zapisujace pliki projektow:\n  " + "\n  ".join(problems))
    print("%d form, %d celow, %d przypadkow" % (len(forms), len(targets), len(cases)))
    fixture.remove()
    shutil.rmtree(os.path.join(work, "inny"), ignore_errors=True)


if __name__ == "__main__":
    main()
