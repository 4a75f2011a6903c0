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
  the moved point at its new coordinates;
- a field list re-surveying the recorded points of 811 at their places,
  without SPD/ISD/STB columns (and one with an STB column that changes one
  point): in `wzde-punkty` with and without `--division` and `--pairs`, in
  `point-mapping --division` with and without `--pairs` and in
  `wzde-punkty-multi --division`, each point keeps the register's
  attributes the list leaves open, and only what the list gives is a change.

  division_points_check.py KALVIRON SAMPLES_DIR WORK_DIR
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


def table_rows(path):
    """The cell texts of every table row of a document."""
    xml = zipfile.ZipFile(path).read("word/document.xml").decode("utf-8")
    return [["".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", cell)) for cell in re.findall(r"<w:tc>.*?</w:tc>", row, re.S)]
            for row in re.findall(r"<w:tr[ >].*?</w:tr>", xml, re.S)]


# The moved point has no idPunktu: both lists name it by its gml:id without
# the version (the part after the namespace's last dot), on both sides.
name = fixture["moved"]["old_id"].rsplit("_", 1)[0].rsplit(".", 1)[1]
check("nazwa bez wersji z obu wersji punktu",
      fixture["moved"]["new_id"].rsplit("_", 1)[0].rsplit(".", 1)[1], name)
moved_x = "%.2f" % float(moved_new[0])
rows = [r for r in table_rows(os.path.join(WORK, "wzde_811.docx")) if len(r) == 18 and r[12] == moved_x]
check("nazwa przesuniętego punktu na liście 811 (stan dotychczasowy, stan nowy)",
      [(r[2], r[10]) for r in rows], [(name, name)])
rows = [r for r in table_rows(os.path.join(WORK, "wykaz_egib.docx")) if moved_x in r]
check("nazwa przesuniętego punktu w wykazie EGiB", [r[0] for r in rows], [name])


# --- a field list over 811 in division mode ----------------------------------
# The field list re-surveys the recorded points of 811 at their register
# coordinates under their register numbers, after a detail point away from
# the parcel (so that the list the pairing is shown, cut down to the points
# the division matching links, no longer follows the list's positions).
# List A maps no SPD/ISD/STB column; list B an STB column that changes the
# stabilisation of the first point only ("-" elsewhere).
def register_points(path):
    """(x, y) -> attributes of every boundary point feature, by my reading."""
    out = {}
    body = open(path, encoding="utf-8").read()
    for block in re.findall(r"<egb:EGB_PunktGraniczny\b.*?</egb:EGB_PunktGraniczny>", body, re.S):
        x, y = re.search(r"<gml:pos>\s*(\S+)\s+(\S+)\s*</gml:pos>", block).groups()
        values = {key: (re.findall(r"<egb:%s>([^<]*)<" % tag, block) or [None])[0]
                  for key, tag in (("nr", "oznWMaterialeZrodlowym"), ("spd", "sposobPozyskania"),
                                   ("isd", "spelnienieWarunkowDokl"), ("stb", "rodzajStabilizacji"),
                                   ("operat", "numerOperatuTechnicznego"))}
        out[(x, y)] = values
    return out


base_text = open(base, encoding="utf-8").read()
parcel_811 = next(m for m in re.findall(r"<egb:EGB_DzialkaEwidencyjna\b.*?</egb:EGB_DzialkaEwidencyjna>", base_text,
                                        re.S)
                  if "<egb:idDzialki>061304_5.0012.811</egb:idDzialki>" in m and "koniecWersjaObiekt" not in m)
numbers = re.search(r"<gml:posList[^>]*>(.*?)</gml:posList>", parcel_811, re.S).group(1).split()
features = register_points(base)
recorded = [(v, features[v]) for v in list(zip(numbers[0::2], numbers[1::2]))[:-1] if v in features]
check("zarejestrowane punkty 811", len(recorded), 3)
first_stb = "2" if recorded[0][1]["stb"] == "1" else "1"
lists = {
    "A": "D1 5724400.00 8430400.00\n" + "".join("%s %s %s\n" % (a["nr"], x, y) for (x, y), a in recorded),
    "B": "nr\tx\ty\tstb\nD1\t5724400.00\t8430400.00\t-\n" + "".join(
        "%s\t%s\t%s\t%s\n" % (a["nr"], x, y, first_stb if n == 0 else "-") for n, ((x, y), a) in enumerate(recorded)),
}
expected_stb = {"A": [a["stb"] for _, a in recorded], "B": [first_stb] + [a["stb"] for _, a in recorded[1:]]}


def field_pairs(label, metadata):
    """(coordinates, typ, changed attributes, the new point's spd/isd/stb/operat) of every pair, in list order."""
    news, bases = metadata["punkty_nowe"], metadata["punkty_bazowe"]
    out = []
    for event in metadata["mapowanie_punktow"]:
        if "idx_now" in event and "idx_baz" in event:
            new_point, base_point = news[event["idx_now"]], bases[event["idx_baz"]]
            check("%s: para w miejscu punktu" % label, at(base_point, (new_point["x"], new_point["y"])), True)
            out.append(((new_point["x"], new_point["y"]), event["typ"], event.get("zmienione_atrybuty", []),
                        [new_point[k] for k in ("spd", "isd", "stb", "operat")]))
    return sorted(out)


def expected_pairs(name):
    rows = []
    for ((x, y), a), stb in zip(recorded, expected_stb[name]):
        changed = ["stb"] if stb != a["stb"] else []
        rows.append(((x, y), "modified" if changed else "match", changed, [a["spd"], a["isd"], stb, a["operat"]]))
    return sorted(rows)


for name, listing in lists.items():
    field = os.path.join(WORK, "teren_%s.txt" % name)
    with open(field, "w", encoding="utf-8") as out:
        out.write(listing)
    field_db = os.path.join(WORK, "projekt_%s.sqlite" % name)
    run("project", "init", field_db, "--gml", base, "--stan-nowy", new, "--przed-podzialem", base, "--subject",
        "809/1,810/3,811", "--mapping", mapping_file, "--txt", field, "--folder", os.path.join(WORK, "operat_" + name))
    with sqlite3.connect(field_db) as connection:
        field_ids = dict(connection.execute("SELECT numer_dzialki, id FROM dzialki"))
    parcel = str(field_ids["811"])
    for mode in (["--division"], []):
        label = "lista %s, wzde-punkty %s" % (name, " ".join(mode) or "bez podziału")
        made = json.loads(run("document", "wzde-punkty", "--project", field_db, "--dzialki", parcel, "--source",
                              "txt", *mode, "--out", os.path.join(WORK, "txt_%s.docx" % name), "--json").stdout)
        check(label, field_pairs(label, made), expected_pairs(name))
        # The pairs given by hand, each called modified in SPD: compared again.
        claimed = [dict(e, typ="modified", zmienione_atrybuty=["spd"]) if "idx_now" in e and "idx_baz" in e else e
                   for e in made["mapowanie_punktow"]]
        pairs = os.path.join(WORK, "pary_%s.json" % name)
        with open(pairs, "w", encoding="utf-8") as out:
            json.dump(claimed, out)
        label += " --pairs"
        again = json.loads(run("document", "wzde-punkty", "--project", field_db, "--dzialki", parcel, "--source",
                               "txt", *mode, "--pairs", pairs, "--out", os.path.join(WORK, "txt_%s.docx" % name),
                               "--json").stdout)
        check(label, field_pairs(label, again), expected_pairs(name))

    # The point mapping in division mode, automatic and with the pairs given by hand, and the lists made from it.
    record_path = os.path.join(WORK, "mapowanie_%s.json" % name)
    run("point-mapping", "--project", field_db, "--dzialki", parcel, "--division", "--source", "txt", "--out",
        record_path)
    record = json.load(open(record_path, encoding="utf-8"))

    def record_pairs(label, record):
        return field_pairs(label, {"punkty_nowe": record["all_new_points"], "punkty_bazowe": record["unique_base_points"],
                                   "mapowanie_punktow": record["wydarzenia"]})

    check("lista %s: point-mapping --division" % name, record_pairs("point-mapping", record), expected_pairs(name))
    claimed = [dict(e, typ="modified", zmienione_atrybuty=["spd"]) if "idx_now" in e and "idx_baz" in e else e
               for e in record["wydarzenia"]]
    pairs = os.path.join(WORK, "pary_mapowania_%s.json" % name)
    with open(pairs, "w", encoding="utf-8") as out:
        json.dump(claimed, out)
    paired = json.loads(run("point-mapping", "--project", field_db, "--dzialki", parcel, "--division", "--source",
                            "txt", "--pairs", pairs, "--json").stdout)
    check("lista %s: point-mapping --division --pairs" % name, record_pairs("point-mapping --pairs", paired),
          expected_pairs(name))
    for source in (["--mapping", record_path], []):
        label = "lista %s: wzde-punkty-multi --division %s" % (name, " ".join(source))
        lists_made = json.loads(run("document", "wzde-punkty-multi", "--project", field_db, "--dzialki", parcel,
                                    "--division", "--source", "txt", "--mimo-brakow", *source, "--json").stdout)
        check(label, [field_pairs(label, made["metadane"]) for made in lists_made], [expected_pairs(name)])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("OK")
