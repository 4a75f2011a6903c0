#!/usr/bin/env python3
"""A project copied with its folder (cp -a) or moved with it (mv) keeps to
its own folder: the demo's project, saved twice, then copied; saves, reads
and deletes through the copy leave every file of the original as it was;
then the original moved: the same through the moved name find its own
folder (a read hands out the file, a save makes a new version of the
document, not a new document) and leave every file of the copy as it was.

  project_copies_check.py KALVIRON SOURCE_DIR WORK_DIR
"""
import hashlib
import os
import shutil
import subprocess
import sys

kalviron, source_dir, work = (os.path.abspath(path) for path in sys.argv[1:4])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import command_runs  # noqa: E402

COVER = os.path.join("operat", "OPERAT", "wygenerowane", "Okładka.docx")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def sha(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def tree(folder):
    """Every file under `folder` by its digest, the database's -shm index
    and -wal log by their presence only (their content is the library's)."""
    out = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            rel = os.path.relpath(path, folder)
            out[rel] = "jest" if name.endswith(("-shm", "-wal")) else sha(path)
    return out


def run(fixture, *args):
    return subprocess.run([kalviron, *args], capture_output=True, cwd=fixture.work,
                          env=dict(os.environ, PROJ_NETWORK="OFF"), timeout=600)


def through(fixture, name, date, other, what):
    """A save, a read and a deletion through the database of the project in
    `name` (under the work folder); every file of the project in `other`
    stays as it was."""
    project = os.path.join(fixture.work, name)
    database = os.path.join(project, "projekt.sqlite")
    kept = tree(os.path.join(fixture.work, other))
    proc = run(fixture, "document", "okladka", "--project", database, "--data-dokumentu", date, "--save")
    said = proc.stderr.decode()
    check(proc.returncode == 0, "%s: zapis: %s" % (what, said[-400:]))
    check("Nowa wersja dokumentu ID=1 (OPERAT/wygenerowane/Okładka.docx)" in said,
          "%s: zapis nie jest nowa wersja dokumentu 1: %s" % (what, said[-400:]))
    out = os.path.join(fixture.work, "wyniki", name + ".docx")
    proc = run(fixture, "catalogue", "--project", database, "read", "1", "--out", out)
    check(proc.returncode == 0 and os.path.exists(out) and sha(out) == sha(os.path.join(project, COVER)),
          "%s: odczyt nie wydal pliku dokumentu z wlasnego folderu: %s" % (what, proc.stderr.decode()[-400:]))
    proc = run(fixture, "catalogue", "--project", database, "delete", "4")
    check(proc.returncode == 0, "%s: usuniecie: %s" % (what, proc.stderr.decode()[-400:]))
    now = tree(os.path.join(fixture.work, other))
    for path in sorted(set(kept) | set(now)):
        check(kept.get(path) == now.get(path), "%s: zmieniony plik drugiego projektu: %s/%s" % (what, other, path))


def main():
    fixture = command_runs.Fixture(kalviron, os.path.join(source_dir, "examples"),
                                   os.path.join(source_dir, "tests", "data", "samples"), os.path.join(work, "praca"))
    fixture.make()
    database = fixture.database
    for date in ("11.05.2024", "12.05.2024"):
        proc = run(fixture, "document", "okladka", "--project", database, "--data-dokumentu", date, "--save")
        if not check(proc.returncode == 0, "zapis %s: %s" % (date, proc.stderr.decode()[-400:])):
            sys.exit(1)
    subprocess.run(["cp", "-a", os.path.join(fixture.work, "demo"), os.path.join(fixture.work, "kopia")], check=True)
    through(fixture, "kopia", "13.05.2024", "demo", "kopia")
    os.rename(os.path.join(fixture.work, "demo"), os.path.join(fixture.work, "przeniesiony"))
    through(fixture, "przeniesiony", "14.05.2024", "kopia", "przeniesiony")
    fixture.remove()
    for failure in failures:
        print("BLAD: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
