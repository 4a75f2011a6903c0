#!/usr/bin/env python3
"""A division survey's boundary points on the EGiB sample (its `idPunktu`
empty): parcel 809/1 divided into 809/3 and 809/4 at two new points, one
point of parcel 811 moved 0.30 m under a new version of the point
(division_fixture.py), the project made by `kalviron project init` with the
state before the division and the parcel mapping.  What a surveyor checks:

- `point-mapping --division`: the moved point is one "modified" event with
  x among its changed attributes (not "deleted" + "new", not
  "new_podzialowy"); both new points are "new_podzialowy";
- `document wykaz-egib --mapping`: the moved point among the modified points
  at its new coordinates, both new points among the new ones; and a warning
  for the vertex of 811 that has no boundary-point record, naming the parcel
  and the coordinates;
- `document wzde-punkty --dzialki <811> --division`: one "modified" row of
  the moved point at its new coordinates.

  division_points_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import sqlite3
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import division_fixture  # noqa: E402
from command_check import check, failures, run, start  # noqa: E402

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
# The vertex of 811 without a point record, by my reading of the sample.
UNRECORDED = ("5724151.02", "8430817.14")

base, new, fixture = division_fixture.prepare(SAMPLES, WORK)
start(KALVIRON, WORK)
moved_old, moved_new = tuple(fixture["moved"]["old"]), tuple(fixture["moved"]["new"])
division_points = [tuple(p) for p in fixture["division_points"]]
mapping_file = os.path.join(WORK, "mapowanie_dzialek.json")
with open(mapping_file, "w", encoding="utf-8") as f:
    json.dump({"809/1": ["809/3", "809/4"], "810/3": ["810/3"], "811": ["811"]}, f)

db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", base, "--stan-nowy", new, "--przed-podzialem", base, "--subject",
    "809/1,810/3,811", "--mapping", mapping_file, "--folder", os.path.join(WORK, "operat"))
with sqlite3.connect(db) as connection:
    ids = dict(connection.execute("SELECT numer_dzialki, id FROM dzialki"))
subject = ",".join(str(ids[nr]) for nr in ("809/1", "810/3", "811"))


def at(point, place):
    return (round(float(point["x"]), 2), round(float(point["y"]), 2)) == tuple(round(float(v), 2) for v in place)


def events_at(events, points, key, place):
    return [e for e in events if key in e and at(points[e[key]], place)]


# The point mapping in division mode.
record_path = os.path.join(WORK, "mapowanie_punktow.json")
run("point-mapping", "--project", db, "--dzialki", subject, "--division", "--out", record_path)
record = json.load(open(record_path, encoding="utf-8"))
events, base_points, new_points = record["wydarzenia"], record["unique_base_points"], record["all_new_points"]
moved_events = events_at(events, new_points, "idx_now", moved_new)
check("zdarzenia przesuniętego punktu", [e["typ"] for e in moved_events], ["modified"])
if moved_events and "idx_baz" in moved_events[0]:
    check("x wśród zmienionych atrybutów", "x" in moved_events[0].get("zmienione_atrybuty", []), True)
    check("przesunięty punkt sparowany ze swoim stanem bazowym", at(base_points[moved_events[0]["idx_baz"]], moved_old),
          True)
check("zdarzenia bazowego położenia przesuniętego punktu",
      [e["typ"] for e in events_at(events, base_points, "idx_baz", moved_old)], ["modified"])
for point in division_points:
    check("zdarzenia punktu podziałowego %s" % (point,), [e["typ"] for e in events_at(events, new_points, "idx_now",
                                                                                    point)], ["new_podzialowy"])

# The EGiB list from the mapping: categories, then the document with its warning.
categories = json.loads(run("document", "wykaz-egib", "--project", db, "--mapping", record_path, "--json").stdout)
check("punkty zmienione w nowym położeniu", [at(p, moved_new) for p in categories["punkty_b"]].count(True), 1)
check("przesunięty punkt wśród nowych", any(at(p, moved_new) or at(p, moved_old) for p in categories["punkty_c"]),
      False)
for point in division_points:
    check("punkt podziałowy %s wśród nowych" % (point,), [at(p, point) for p in categories["punkty_c"]].count(True), 1)
listed = run("document", "wykaz-egib", "--project", db, "--mapping", record_path, "--out",
             os.path.join(WORK, "wykaz_egib.docx"))
warning = ("[OPERAT] UWAGA: działka 811: punkt X %s, Y %s nie ma w wykazie EGiB numeru ani oznaczenia "
           "(wierzchołek bez rekordu punktu granicznego); nadaj mu numer przed oddaniem wykazu" % UNRECORDED)
check("ostrzeżenia wykazu EGiB", [line for line in listed.stderr.splitlines() if "UWAGA" in line], [warning])
with zipfile.ZipFile(os.path.join(WORK, "wykaz_egib.docx")) as document:
    body = document.read("word/document.xml").decode("utf-8")
check("nowe położenie przesuniętego punktu w wykazie EGiB", moved_new[0] in body, True)

# The boundary-point change list of 811 in division mode.
metadata = json.loads(run("document", "wzde-punkty", "--project", db, "--dzialki", str(ids["811"]), "--division",
                          "--out", os.path.join(WORK, "wzde_811.docx"), "--json").stdout)
pairs, base_811, new_811 = metadata["mapowanie_punktow"], metadata["punkty_bazowe"], metadata["punkty_nowe"]
check("wiersze przesuniętego punktu na liście 811", [e["typ"] for e in events_at(pairs, new_811, "idx_now", moved_new)],
      ["modified"])
check("wiersze bazowego położenia przesuniętego punktu na liście 811",
      [e["typ"] for e in events_at(pairs, base_811, "idx_baz", moved_old)], ["modified"])
check("usunięte punkty listy 811", [e for e in pairs if e["typ"] == "deleted"], [])
with zipfile.ZipFile(os.path.join(WORK, "wzde_811.docx")) as document:
    body = document.read("word/document.xml").decode("utf-8")
check("nowe położenie przesuniętego punktu na liście 811", moved_new[0] in body, True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("OK")
