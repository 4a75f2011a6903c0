#!/usr/bin/env python3
"""A division surveyed with a field list of its new points only, on the EGiB
sample: parcel 809/1 divided into 809/3 and 809/4 at two new points on its
sides towards 1258 and 810/4 (division_fixture.py), the project made by
`kalviron project init` with the state before the division, the parcel
mapping and a field list (--txt) holding the two new points alone.  What a
surveyor checks:

- `document wzde-punkty --source txt` of 809/1, with and without --division,
  and of the neighbours 1258 and 810/4 that gain a new point: refused (exit
  1) with the message naming the parcel and the number of its base points,
  no file written, nothing saved;
- the same with `--pairs` holding []: written, every base point "deleted";
- a field list that re-surveys one of 809/1's points: written, the other
  base points named one by one in a warning;
- `point-mapping --source txt` of the divided parcel and its neighbours, and
  `wzde-punkty-multi --source txt` without --mapping: refused;
- `document wykaz-egib --wzde` of the stored division list of 809/1 (GML
  source, --division): both division points among the new points, at their
  coordinates, once each.

  road_division_points_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import sqlite3
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import division_fixture  # noqa: E402
from command_check import check, failures, run, start  # noqa: E402

KALVIRON, SAMPLES, WORK = sys.argv[1:4]

base, new, fixture = division_fixture.prepare(SAMPLES, WORK)
start(KALVIRON, WORK)
division_points = [tuple(p) for p in fixture["division_points"]]
mapping_file = os.path.join(WORK, "mapowanie_dzialek.json")
with open(mapping_file, "w", encoding="utf-8") as f:
    json.dump({"809/1": ["809/3", "809/4"], "810/3": ["810/3"], "811": ["811"]}, f)

# The outline of 809/1 in the sample, by my reading of the extract: its
# vertices without the closing repeat.
extract = json.loads(run("extract", base).stdout)
outline = next(p for p in extract["parcels"] if p["nr"] == "809/1")["_points"]
vertices = []
for point in outline:
    key = (str(point["x"]), str(point["y"]))
    if key not in vertices:
        vertices.append(key)
check("wierzchołki 809/1 w próbce", len(vertices), 8)


def field_list(name, points):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as out:
        for number, (x, y) in points:
            out.write("%s %s %s\n" % (number, x, y))
    return path


def project(name, txt):
    db = os.path.join(WORK, name)
    run("project", "init", db, "--gml", base, "--stan-nowy", new, "--przed-podzialem", base, "--subject",
        "809/1,810/3,811", "--mapping", mapping_file, "--txt", txt, "--folder", os.path.join(WORK, name + "_operat"),
        "--set", "numer_zgloszenia=GK.6640.1.2026")
    with sqlite3.connect(db) as connection:
        return db, dict(connection.execute("SELECT numer_dzialki, id FROM dzialki"))


def documents(db):
    with sqlite3.connect(db) as connection:
        return connection.execute("SELECT COUNT(*) FROM operat_dokumenty").fetchone()[0]


only_new = field_list("nowe_punkty.txt", [("901", division_points[0]), ("902", division_points[1])])
db, ids = project("projekt.sqlite", only_new)


def refusal(numer, count):
    form = "punkty bazowe" if count % 10 in (2, 3, 4) and count % 100 not in (12, 13, 14) else "punktów bazowych"
    return ("Działka %s ma %d %s, a lista punktów z pomiaru (TXT) nie paruje żadnego z nich: wszystkie wyszłyby "
            "jako usunięte, choć ewidencja je zachowuje." % (numer, count, form))


# --- the change list of one parcel --------------------------------------------
stored_before = documents(db)
for numer, count in (("809/1", 8), ("1258", None), ("810/4", None)):
    for division in ([], ["--division"]):
        out = os.path.join(WORK, "odmowa.docx")
        proc = run("document", "wzde-punkty", "--project", db, "--dzialki", str(ids[numer]), "--source", "txt",
                   *division, "--out", out, "--save", expect=1)
        what = "wzde-punkty %s %s" % (numer, " ".join(division))
        if count is not None:
            check(what + ": odmowa", refusal(numer, count) in proc.stderr, True)
        check(what + ": odmowa z nazwą działki", ("Działka %s ma " % numer) in proc.stderr, True)
        check(what + ": co zrobić", "--source gml" in proc.stderr and "--pairs" in proc.stderr, True)
        check(what + ": bez pliku", os.path.exists(out), False)
        check(what + ": standardowe wyjście", proc.stdout, "")
check("odmowy niczego nie zapisały", documents(db), stored_before)

# The user's own pairs: none, as documented.
pairs = os.path.join(WORK, "bez_par.json")
with open(pairs, "w", encoding="utf-8") as f:
    f.write("[]")
listed = json.loads(run("document", "wzde-punkty", "--project", db, "--dzialki", str(ids["809/1"]), "--source",
                        "txt", "--pairs", pairs, "--out", os.path.join(WORK, "bez_par.docx"), "--json").stdout)
kinds = [e["typ"] for e in listed["mapowanie_punktow"]]
check("--pairs []: każdy punkt bazowy usunięty", kinds.count("deleted"), 8)
check("--pairs []: każdy punkt z pomiaru nowy", kinds.count("new"), 2)

# A field list that re-surveys the first vertex of 809/1.
resurvey = field_list("pomiar_z_punktem.txt",
                      [("1", vertices[0]), ("901", division_points[0]), ("902", division_points[1])])
db2, ids2 = project("projekt_2.sqlite", resurvey)
proc = run("document", "wzde-punkty", "--project", db2, "--dzialki", str(ids2["809/1"]), "--source", "txt",
           "--out", os.path.join(WORK, "pomiar.docx"), "--json")
kinds = [e["typ"] for e in json.loads(proc.stdout)["mapowanie_punktow"]]
check("pomiar jednego punktu: jedna para", kinds.count("match") + kinds.count("modified"), 1)
check("pomiar jednego punktu: usunięte", kinds.count("deleted"), 7)
warned = [line for line in proc.stderr.splitlines() if line.startswith("[OSTRZEŻENIE] Działka 809/1: punkt ")
          and "nie ma pary na liście punktów z pomiaru (TXT)" in line]
check("ostrzeżenia o punktach bez pary", len(warned), 7)
for x, y in vertices[1:]:
    check("ostrzeżenie o punkcie %s %s" % (x, y), any("(X %s, Y %s)" % (x, y) in line for line in warned), True)

# --- the point mapping and the lists of several parcels -----------------------
chosen = ",".join(str(ids[nr]) for nr in ("809/1", "1258", "810/4"))
out = os.path.join(WORK, "mapowanie.json")
proc = run("point-mapping", "--project", db, "--dzialki", chosen, "--source", "txt", "--out", out, expect=1)
for numer in ("809/1", "1258", "810/4"):
    check("point-mapping: odmowa %s" % numer, ("Działka %s ma " % numer) in proc.stderr, True)
check("point-mapping: bez pliku", os.path.exists(out), False)
proc = run("point-mapping", "--project", db, "--dzialki", chosen, "--division", "--source", "txt", expect=1)
check("point-mapping --division: odmowa", refusal("809/1", 8) in proc.stderr, True)
out_dir = os.path.join(WORK, "wiele")
proc = run("document", "wzde-punkty-multi", "--project", db, "--dzialki", chosen, "--division", "--source", "txt",
           "--out-dir", out_dir, "--save", expect=1)
check("wzde-punkty-multi: odmowa", refusal("809/1", 8) in proc.stderr, True)
check("wzde-punkty-multi: bez plików", os.listdir(out_dir) if os.path.isdir(out_dir) else [], [])
check("wzde-punkty-multi: nic nie zapisano", documents(db), stored_before)

# --- the EGiB list of the stored division list --------------------------------
proc = run("document", "wzde-punkty", "--project", db, "--dzialki", str(ids["809/1"]), "--division",
           "--mimo-brakow", "--save", "--json")
stored = json.loads(proc.stdout)
podzialowe = [e for e in stored["mapowanie_punktow"] if e["typ"] == "new_podzialowy"]
check("punkty podziałowe listy 809/1", len(podzialowe), 2)
saved = [line for line in proc.stderr.splitlines() if line.startswith("Zapisano dokument ID=")]
check("zapis listy 809/1", len(saved), 1)
document_id = saved[0][len("Zapisano dokument ID="):].split()[0] if saved else "0"
egib = os.path.join(WORK, "wykaz_egib.docx")
proc = run("document", "wykaz-egib", "--project", db, "--wzde", document_id, "--out", egib)
categories = [line for line in proc.stderr.splitlines() if line.startswith("[WYKAZ EGIB] Kategorie: ")]
check("kategorie wykazu EGiB", categories[-1:], ["[WYKAZ EGIB] Kategorie: a=8, b=0, c=2"])


def cell_texts(path):
    """The cell texts of the rows of the document's last table."""
    with zipfile.ZipFile(path) as document:
        body = document.read("word/document.xml").decode("utf-8")
    tables = re.findall(r"<w:tbl>.*?</w:tbl>", body, re.S)
    return [["".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", cell))
             for cell in re.findall(r"<w:tc>.*?</w:tc>", row, re.S)]
            for row in re.findall(r"<w:tr[ >].*?</w:tr>", tables[-1], re.S)] if tables else []


rows = cell_texts(egib)
for x, y in division_points:
    check("punkt podziałowy %s %s w sekcji nowych" % (x, y),
          [r for r in rows if "%.2f" % float(x) in r and "%.2f" % float(y) in r] != [], True)
check("wiersze sekcji nowych", len(rows) - 1, 2)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("OK")
