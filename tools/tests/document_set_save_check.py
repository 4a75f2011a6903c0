#!/usr/bin/env python3
"""The document kinds that save several documents with --save
(wzde-punkty-multi, wykaz-gruntowy) save them as one save, on the demo's
project.

A run whose second document cannot be put at its file (EIO injected by
strace at the call that gives that file its name) exits 1 and leaves every
row and every file of the project folder as it was: the first document too.

A run killed (SIGKILL) as it puts the second document's new version onto
its file, after the commit: the next run finishes that replacement and says
so, names every hidden file left, and then every document's history is a chain:
each entry's new content is the next entry's archived previous content, or
the file's.

  document_set_save_check.py KALVIRON SOURCE_DIR WORK_DIR

Two documents of one name in one run (a parcel listed twice) are refused
before anything is written.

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

DATE, LATER = "10.05.2024", "11.05.2024"
# The land register number the second run's workbooks show (the kind takes
# no document date): the project's parcels carry it from then on.
LATER_KW = "KR1P/00012345/6"
FORMS = {
    "wzde-punkty-multi": ["document", "wzde-punkty-multi", "--project", command_runs.DB, "--dzialki", "1,2",
                          "--division", "--mimo-brakow", "--data-dokumentu", DATE, "--save"],
    "wykaz-gruntowy": ["document", "wykaz-gruntowy", "--project", command_runs.DB, "--id", "2", "--save"],
}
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


def rows(fixture):
    """The catalogue's rows: id -> (its file, its metadata), read from a copy
    of the database so that nothing is written beside it."""
    copy = os.path.join(work, "odczyt")
    shutil.rmtree(copy, ignore_errors=True)
    os.makedirs(copy)
    for suffix in ("", "-wal"):
        if os.path.exists(fixture.database + suffix):
            shutil.copyfile(fixture.database + suffix, os.path.join(copy, "baza.sqlite" + suffix))
    connection = sqlite3.connect(os.path.join(copy, "baza.sqlite"))
    try:
        return {row[0]: (row[1], row[2], json.loads(row[3] or "{}")) for row in connection.execute(
            "SELECT o.id, o.plik_path, p.folder_path, o.metadane_json FROM operat_dokumenty o "
            "JOIN projekty p ON p.id = o.projekt_id")}
    finally:
        connection.close()
        shutil.rmtree(copy, ignore_errors=True)


def files(fixture):
    """Every file of the projects' folders by its digest."""
    out = {}
    for folder in ("operat", "operat-podzial"):
        for base, _, names in os.walk(os.path.join(fixture.work, "demo", folder)):
            for name in names:
                out[os.path.join(base, name)] = sha(os.path.join(base, name))
    return out


def saved_ids(proc):
    return [int(found) for found in SAVED.findall(proc.stdout.decode())]


def file_of(fixture, dokument_id):
    path, folder, _ = rows(fixture)[dokument_id]
    return os.path.join(folder, path)


def failed_second(fixture, kind, args):
    """The second document's file cannot be given its name."""
    fixture.restore()
    clean = run(fixture, args)
    ids = saved_ids(clean)
    if not check(clean.returncode == 0 and len(ids) == 2, "%s: przebieg bez bledu: %s %r" %
                 (kind, clean.stderr.decode()[-400:], ids)):
        return
    second = file_of(fixture, ids[1])
    fixture.restore()
    before_rows, before_files = rows(fixture), files(fixture)
    proc = run(fixture, args, ["-P", second, "-e", "inject=link:error=EIO:when=1"])
    said = proc.stderr.decode()
    check(proc.returncode == 1, "%s: kod %d po bledzie drugiego dokumentu: %s" % (kind, proc.returncode, said[-400:]))
    check(second in said, "%s: komunikat nie nazywa pliku %s: %s" % (kind, second, said[-400:]))
    check(rows(fixture) == before_rows, "%s: po bledzie drugiego dokumentu zmienily sie wiersze katalogu" % kind)
    now = files(fixture)
    for path in set(now) | set(before_files):
        check(now.get(path) == before_files.get(path),
              "%s: po bledzie drugiego dokumentu zmienil sie plik %s" % (kind, path))


def killed_after_commit(fixture, kind, args):
    """A second run makes new versions of both documents in place (of other
    content, by other input: another document date, or for the workbooks
    another land register number of the project's parcels, never their time
    of making); it is killed as it puts the second one in place, after its
    commit."""
    fixture.restore()
    first = run(fixture, args)
    if DATE in args:
        args = [LATER if arg == DATE else arg for arg in args]
    else:
        with sqlite3.connect(fixture.database) as connection:
            connection.execute("UPDATE dzialki SET numer_kw = ? WHERE projekt_id = ?",
                               (LATER_KW, int(args[args.index("--id") + 1])))
        connection.close()
    ids = saved_ids(first)
    if not check(first.returncode == 0 and len(ids) == 2, "%s: pierwszy przebieg: %s" %
                 (kind, first.stderr.decode()[-400:])):
        return
    second = file_of(fixture, ids[1])
    # The first link that names the file keeps its earlier content under a
    # hidden name, just before the new version is renamed onto it.
    hidden = {path for path in files(fixture) if os.path.basename(path).startswith(".")}
    killed = run(fixture, args, ["-P", second, "-e", "inject=link:signal=SIGKILL:when=1"])
    if not check(killed.returncode == -9, "%s: przebieg nie zostal przerwany (kod %d)" % (kind, killed.returncode)):
        return
    committed = rows(fixture)[ids[1]][2]["historia_wersji"][-1]["nowy_sha256"]
    check(sha(second) != committed, "%s: przerwany przebieg zdazyl zamienic plik %s" % (kind, second))
    repeat = run(fixture, args)
    said = repeat.stderr.decode()
    check(repeat.returncode == 0, "%s: nastepny przebieg: %s" % (kind, said[-400:]))
    check("Dokończono przerwaną zamianę pliku dokumentu %d: %s" % (ids[1], second) in said,
          "%s: nastepny przebieg nie mowi, ze dokonczyl zamiane %s: %s" % (kind, second, said[-600:]))
    for path in files(fixture):
        if os.path.basename(path).startswith(".") and path not in hidden:
            check(path in said, "%s: nastepny przebieg nie nazwal zostawionego pliku %s" % (kind, path))
    for dokument_id in ids:
        path, folder, meta = rows(fixture)[dokument_id]
        history = meta.get("historia_wersji", [])
        check(len(history) >= 2, "%s: dokument %d ma %d wpisy historii" % (kind, dokument_id, len(history)))
        for earlier, later in zip(history, history[1:]):
            check(earlier["nowy_sha256"] == later["poprzedni_sha256"],
                  "%s: wersja %s dokumentu %d nie jest poprzednia treścia nastepnej" %
                  (kind, earlier["nowy_sha256"][:12], dokument_id))
            if later.get("archiwum"):
                check(sha(os.path.join(folder, later["archiwum"])) == later["poprzedni_sha256"],
                      "%s: archiwum %s nie ma treści, ktora nazywa wpis" % (kind, later["archiwum"]))
        check(history and history[-1]["nowy_sha256"] == sha(os.path.join(folder, path)),
              "%s: plik dokumentu %d nie ma treści ostatniej wersji" % (kind, dokument_id))


def same_name_twice(fixture):
    """A parcel listed twice would give two lists of one name, one a version
    of the other within the same save: refused before anything is written."""
    fixture.restore()
    args = [("1,1" if arg == "1,2" else arg) for arg in FORMS["wzde-punkty-multi"]]
    before_rows, before_files = rows(fixture), files(fixture)
    proc = run(fixture, args)
    said = proc.stderr.decode()
    check(proc.returncode == 1 and "tę samą nazwę" in said,
          "dwa razy ta sama dzialka: kod %d: %s" % (proc.returncode, said[-400:]))
    check(rows(fixture) == before_rows and files(fixture) == before_files,
          "dwa razy ta sama dzialka: zmieniono projekt")


def main():
    if shutil.which("strace") is None:
        print("brak programu strace: pominieto")
        sys.exit(77)
    fixture = command_runs.Fixture(kalviron, os.path.join(source_dir, "examples"),
                                   os.path.join(source_dir, "tests", "data", "samples"), os.path.join(work, "praca"))
    fixture.make()
    for kind, args in FORMS.items():
        failed_second(fixture, kind, args)
        killed_after_commit(fixture, kind, args)
    same_name_twice(fixture)
    fixture.remove()
    for failure in failures:
        print("BLAD: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
