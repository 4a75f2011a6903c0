#!/usr/bin/env python3
"""End to end: the parcel change list and the land-change workbooks of a
project written by `kalviron project init` (with its indexes of the cached
parcel lists and of the new state's contours) are the same bytes as those
of the same project without the indexes (a project of an earlier build, read
from its texts and the new-state file), for several sets of subject parcels
of the EGiB sample with a parcel mapping, among them parcels that no
contour of the file meets; and the index is dropped when a contour text is
written.

  document_index_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import shutil
import sqlite3
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import check, failures, run, start  # noqa: E402

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
start(KALVIRON, WORK)
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
INDEX_TABLES = ("stan_projektu_kontury", "stan_projektu_kontury_zrodlo", "stan_projektu_dzialki",
                "stan_projektu_listy")


def parts(path):
    """The parts of a docx or xlsx, the workbook's time of making aside."""
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist() if name != "docProps/core.xml"}


def differing(a, b):
    return sorted(name for name in set(a) | set(b) if a.get(name) != b.get(name))


def without_index(db, copy):
    shutil.copyfile(db, copy)
    with sqlite3.connect(copy) as connection:
        for table in INDEX_TABLES:
            connection.execute('DROP TABLE IF EXISTS "%s"' % table)


def index_rows(db):
    with sqlite3.connect(db) as connection:
        return connection.execute("SELECT count(*) FROM stan_projektu_kontury").fetchone()[0]


# Subject parcels: two beside each other, one alone, one divided by the mapping.
CASES = [
    ("809/1,810/3,813/1", None),
    ("812", {"812": ["812"]}),
    ("811,1060/1", {"811": ["811"], "1060/1": ["1060/1"]}),
]
for number, (subject, mapping) in enumerate(CASES):
    db = os.path.join(WORK, "p%d.sqlite" % number)
    args = ["project", "init", db, "--gml", sample, "--subject", subject,
            "--folder", os.path.join(WORK, "operat%d" % number)]
    if mapping is not None:
        path = os.path.join(WORK, "mapping%d.json" % number)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(mapping, f)
        args += ["--mapping", path]
    run(*args)
    check("%s: indeks konturow" % subject, index_rows(db) > 0, True)
    bare = os.path.join(WORK, "p%d-bez-indeksu.sqlite" % number)
    without_index(db, bare)
    with sqlite3.connect(db) as connection:
        ids = ",".join(str(r[0]) for r in connection.execute(
            "SELECT id FROM dzialki WHERE czy_przedmiotowa = 1 ORDER BY id"))
    outputs = []
    for project in (db, bare):
        out = project + ".docx"
        proc = run("document", "wzde-dzialki", "--project", project, "--dzialki", ids, "--out", out,
                   "--data-dokumentu", "01.01.2026")
        # Through the index the new-state file is not read again (its reader
        # tells of every parcel it reads).
        check("%s, %s: odczyt pliku stanu nowego" % (subject, os.path.basename(project)),
              "[PARSER]" in proc.stderr, project == bare)
        folder = project + "-wzg"
        os.makedirs(folder)
        # Without a mapping the sample's new state holds no new parcel.
        run("document", "wykaz-gruntowy", "--project", project, "--out-dir", folder,
            expect=1 if mapping is None else 0)
        outputs.append((parts(out), sorted(os.listdir(folder)), folder))
    check("%s: wzde-dzialki z indeksem i bez" % subject, differing(outputs[0][0], outputs[1][0]), [])
    check("%s: wykaz-gruntowy z indeksem i bez" % subject, outputs[0][1], outputs[1][1])
    check("%s: skoroszyty" % subject, len(outputs[0][1]), 0 if mapping is None else 1)
    for name in outputs[0][1]:
        check("%s: %s" % (subject, name),
              differing(parts(os.path.join(outputs[0][2], name)), parts(os.path.join(outputs[1][2], name))), [])
    # The project was only read.
    check("%s: indeks po odczycie" % subject, index_rows(db) > 0, True)

# A contour text written by another program drops the index beside it.
db = os.path.join(WORK, "p0.sqlite")
with sqlite3.connect(db) as connection:
    connection.execute("UPDATE projekty SET gml_kontury_uzytkow_json = gml_kontury_uzytkow_json")
check("indeks po zapisie konturow", index_rows(db), 0)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d zestawow dzialek" % len(CASES))
