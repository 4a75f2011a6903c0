#!/usr/bin/env python3
"""End to end: the parcel change list and the land-change workbooks of a
project written by `kalviron project init` (with its indexes of the cached
parcel lists, of the new state's contours and of its parcel states) are the
same bytes as those of the same project without the indexes (a project of
an earlier build, read from its texts and the new-state file), for several
sets of subject parcels of the EGiB sample with a parcel mapping, among them
parcels that no contour of the file meets, and the land-change list's
console lines are the same; the land-change list reads its states from the
index, and leaves a project without it the same bytes; an index is dropped
when a text it stands beside is written.  A division job made with a GML
before division (the --gml file given again, or a copy of it) gives the
same workbooks, parcel change list and point mapping with the indexes and
without, reads the states before division by key from the index (the new
state's serving the file given twice), and project init reads a file given
twice once and stores what it stores for a copy of it.

  document_index_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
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
                "stan_projektu_listy", "stan_projektu_stany", "stan_projektu_stany_zrodlo",
                "stan_projektu_stany_przed", "stan_projektu_stany_przed_zrodlo",
                "stan_projektu_podpis")


def parts(path):
    """The parts of a docx or xlsx, the workbook's time of making aside."""
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist() if name != "docProps/core.xml"}


def differing(a, b):
    return sorted(name for name in set(a) | set(b) if a.get(name) != b.get(name))


def without_index(db, copy):
    shutil.copyfile(db, copy)
    connection = sqlite3.connect(copy)
    with connection:
        for table in INDEX_TABLES:
            connection.execute('DROP TABLE IF EXISTS "%s"' % table)
    connection.close()


def index_rows(db, table="stan_projektu_kontury"):
    with sqlite3.connect(db) as connection:
        return connection.execute('SELECT count(*) FROM "%s"' % table).fetchone()[0]


def file_bytes(path):
    """The database file's bytes and whether a journal or log lies beside it."""
    with open(path, "rb") as f:
        return f.read(), [s for s in ("-wal", "-journal") if os.path.exists(path + s)]


READER_LINE = re.compile(r"^(\s|\[(PARSER|DEBUG|GML|EPSG)|--- |Znaleziono |$)")


def wykaz_console(proc, folder):
    """The land-change list's console lines, its output folder named alike and
    the workbooks' sizes (which carry their time of making) left out, and the
    lines of the register reader reading the new-state file for its contours,
    which only a project without the contours' index does (as the parcel
    change list; checked apart)."""
    return [line.replace(folder, "OUT") for line in proc.stderr.splitlines()
            if not (line.startswith("[WYKAZ v5] Dokument ") and line.endswith(" bajtow"))
            and not READER_LINE.match(line)]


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
    check("%s: indeks stanow dzialek" % subject, index_rows(db, "stan_projektu_stany") > 0, True)
    bare = os.path.join(WORK, "p%d-bez-indeksu.sqlite" % number)
    without_index(db, bare)
    bare_before = file_bytes(bare)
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
        proc = run("document", "wykaz-gruntowy", "--project", project, "--out-dir", folder,
                   expect=1 if mapping is None else 0)
        if mapping is not None:
            check("%s, %s: odczyt pliku stanu nowego przez wykaz gruntowy" % (subject, os.path.basename(project)),
                  "[PARSER]" in proc.stderr, project == bare)
        outputs.append((parts(out), sorted(os.listdir(folder)), folder, wykaz_console(proc, folder)))
    check("%s: konsola wykazu z indeksem i bez" % subject, outputs[0][3], outputs[1][3])
    check("%s: projekt bez indeksu po odczycie" % subject, file_bytes(bare) == bare_before, True)
    check("%s: wzde-dzialki z indeksem i bez" % subject, differing(outputs[0][0], outputs[1][0]), [])
    check("%s: wykaz-gruntowy z indeksem i bez" % subject, outputs[0][1], outputs[1][1])
    check("%s: skoroszyty" % subject, len(outputs[0][1]), 0 if mapping is None else 1)
    for name in outputs[0][1]:
        check("%s: %s" % (subject, name),
              differing(parts(os.path.join(outputs[0][2], name)), parts(os.path.join(outputs[1][2], name))), [])
    # The project was only read.
    check("%s: indeks po odczycie" % subject, index_rows(db) > 0, True)

# The land-change list takes the new state's numbers from the index of its
# states: a number changed there shows on its console.
db = os.path.join(WORK, "p1.sqlite")
changed = os.path.join(WORK, "p1-zmieniony.sqlite")
shutil.copyfile(db, changed)
with sqlite3.connect(changed) as connection:
    connection.execute("UPDATE stan_projektu_stany SET nr = 'X' || nr "
                       "WHERE rodzaj = 'aktywny' AND pozycja = 0")
folder = changed + "-wzg"
os.makedirs(folder)
proc = run("document", "wykaz-gruntowy", "--project", changed, "--out-dir", folder)
check("numer z indeksu stanow", any(line.startswith("[WYKAZ v5] NOWA dzialka: X")
                                    for line in proc.stderr.splitlines()), True)

# A contour text written by another program drops the index beside it; the
# new-state path drops the index of the states.
db = os.path.join(WORK, "p0.sqlite")
with sqlite3.connect(db) as connection:
    connection.execute("UPDATE projekty SET gml_kontury_uzytkow_json = gml_kontury_uzytkow_json")
check("indeks po zapisie konturow", index_rows(db), 0)
check("indeks stanow po zapisie konturow", index_rows(db, "stan_projektu_stany") > 0, True)
with sqlite3.connect(db) as connection:
    connection.execute("UPDATE projekty SET gml_stan_nowy_path = gml_stan_nowy_path")
check("indeks stanow po zapisie sciezki", index_rows(db, "stan_projektu_stany"), 0)

# A division job: the GML before division the --gml file itself, or a copy.
copy = os.path.join(WORK, "kopia-EGiB.gml")
shutil.copyfile(sample, copy)
# Parcels whose old state the new state's history lacks: it comes from the
# GML before division.
subject, mapping = "813/2,816/1", {"813/2": ["813/2"], "816/1": ["816/1"]}
mapping_path = os.path.join(WORK, "mapping-przed.json")
with open(mapping_path, "w", encoding="utf-8") as f:
    json.dump(mapping, f)
alone = run("project", "init", os.path.join(WORK, "bez-przed.sqlite"), "--gml", sample, "--subject",
            subject, "--folder", os.path.join(WORK, "operat-bez-przed"))
stored = {}
for name, before in (("ten sam plik", sample), ("kopia", copy)):
    db = os.path.join(WORK, "przed-%d.sqlite" % len(stored))
    proc = run("project", "init", db, "--gml", sample, "--przed-podzialem", before, "--mapping",
               mapping_path, "--subject", subject, "--folder", db + "-operat")
    if before == sample:
        # The file given twice is read once: the reader tells of it once.
        check("%s: odczyty pliku" % name, proc.stderr.count("[PARSER]"), alone.stderr.count("[PARSER]"))
    with sqlite3.connect(db) as connection:
        stored[name] = connection.execute(
            "SELECT gml_przed_podzialem_data, gml_przed_podzialem_punkty, gml_stan_nowy_data, "
            "gml_cache_json FROM projekty").fetchone()
        ids = ",".join(str(r[0]) for r in connection.execute(
            "SELECT id FROM dzialki WHERE czy_przedmiotowa = 1 ORDER BY id"))
        header = connection.execute(
            "SELECT wspolny FROM stan_projektu_stany_przed_zrodlo").fetchall()
        own_rows = index_rows(db, "stan_projektu_stany_przed")
    check("%s: indeks stanow przed podzialem" % name,
          (header, own_rows > 0), ([(1,)], False) if before == sample else ([(0,)], True))
    check("%s: stan podpisu mapowania" % name, index_rows(db, "stan_projektu_podpis"), 1)
    bare = db + "-bez-indeksu.sqlite"
    without_index(db, bare)
    outputs = []
    for project in (db, bare):
        out = project + ".docx"
        run("document", "wzde-dzialki", "--project", project, "--dzialki", ids, "--out", out,
            "--data-dokumentu", "01.01.2026")
        folder = project + "-wzg"
        os.makedirs(folder)
        proc = run("document", "wykaz-gruntowy", "--project", project, "--out-dir", folder)
        mapped = project + ".json"
        run("point-mapping", "--project", project, "--dzialki", ids, "--out", mapped)
        with open(mapped, encoding="utf-8") as f:
            points = json.load(f)
        points.pop("data_mapowania", None)
        outputs.append((parts(out), sorted(os.listdir(folder)), folder, wykaz_console(proc, folder),
                        points))
    check("%s: konsola wykazu z indeksem i bez" % name, outputs[0][3], outputs[1][3])
    check("%s: wzde-dzialki z indeksem i bez" % name, differing(outputs[0][0], outputs[1][0]), [])
    # The signature, from the state kept after the lists and from the lists
    # read again, is one.
    check("%s: mapowanie punktow z indeksem i bez" % name, outputs[0][4], outputs[1][4])
    # The mapping stays current until a list it was made of or the file
    # before division changes.
    stale = "Mapowanie punktow jest nieaktualne"
    for what, change in (("bez zmian", None),
                         ("lista przed podzialem", "UPDATE projekty SET gml_przed_podzialem_data = "
                                                   "gml_przed_podzialem_data || ' '"),
                         ("lista stanu nowego", "UPDATE projekty SET gml_stan_nowy_data = "
                                                "gml_stan_nowy_data || ' '"),
                         ("plik przed podzialem", "file")):
        changed = db + "-mapowanie.sqlite"
        shutil.copyfile(db, changed)
        project_before = before
        if change == "file":
            # The file before division a copy with one byte more.
            project_before = db + "-przed.gml"
            shutil.copyfile(before, project_before)
            with open(project_before, "a", encoding="utf-8") as f:
                f.write("\n")
            change = "UPDATE projekty SET gml_przed_podzialem_path = '%s'" % project_before
            with sqlite3.connect(changed) as connection:
                connection.execute(change)
            # The path's write leaves the kept state: the fingerprint tells.
            check("%s, %s: stan podpisu" % (name, what), index_rows(changed, "stan_projektu_podpis"), 1)
        elif change is not None:
            with sqlite3.connect(changed) as connection:
                connection.execute(change)
            check("%s, %s: stan podpisu" % (name, what), index_rows(changed, "stan_projektu_podpis"), 0)
        os.makedirs(changed + "-wzde", exist_ok=True)
        proc = run("document", "wzde-punkty-multi", "--project", changed, "--dzialki", ids,
                   "--mapping", db + ".json", "--out-dir", changed + "-wzde",
                   "--data-dokumentu", "01.01.2026", expect=0 if change is None else 1)
        check("%s, %s: mapowanie nieaktualne" % (name, what), stale in proc.stderr, change is not None)
    check("%s: skoroszyty" % name, (outputs[0][1], len(outputs[0][1]) > 0), (outputs[1][1], True))
    for workbook in outputs[0][1]:
        check("%s: %s" % (name, workbook), differing(parts(os.path.join(outputs[0][2], workbook)),
                                                     parts(os.path.join(outputs[1][2], workbook))), [])
    # The old states come from the index by key: an area changed there shows
    # on the console.
    changed = db + "-zmieniony.sqlite"
    shutil.copyfile(db, changed)
    with sqlite3.connect(changed) as connection:
        table = "stan_projektu_stany" if before == sample else "stan_projektu_stany_przed"
        connection.execute("UPDATE \"%s\" SET rekord = json_set(rekord, '$.pow', '9,9999') "
                           "WHERE rodzaj = 'aktywny' AND klucz LIKE '%%.813/2'" % table)
    folder = changed + "-wzg"
    os.makedirs(folder)
    proc = run("document", "wykaz-gruntowy", "--project", changed, "--out-dir", folder)
    check("%s: stan przed podzialem z indeksu" % name,
          any(line.startswith("[WYKAZ v5] Stara: 813/2 ") and "pow=9,9999" in line
              for line in proc.stderr.splitlines()), True)
# Read once or twice, the file gives the same stored lists (each record
# naming the file it was read from).
check("ten sam plik i kopia: zapisane listy", stored["ten sam plik"],
      tuple(text.replace(copy, sample) for text in stored["kopia"]))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d zestawow dzialek" % len(CASES))
