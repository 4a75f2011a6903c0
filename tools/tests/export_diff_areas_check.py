#!/usr/bin/env python3
"""The areas `kalviron export-diff` writes for parcels edited in
`kalviron entities` of the EGiB sample, read back with the standard library:

- the corner shared by 812 and 813/1 moved 1.5 m without a typed area: both
  parcels go out with their register areas, and the export names each in a
  warning with its register area, the area of its new outline (worked out
  here) and the key of the choices file that recalculates it, in the result
  with --json and on standard error with -q; with those keys under
  recalculate_area_egib_parcel_keys the areas are the outlines' and the
  warning is gone;
- with that corner moved, a parcel area of 812 that is no number above 0 and
  below 10^7 ha ("NaN", "inf", "abc", 25 digits, -1, 0) or a blank one, and a
  land-use area "NaN": the export ends with exit 1 naming the parcel, its
  lokalnyId and the field, and the file of an earlier run in the folder stays
  as it was.

  export_diff_areas_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import copy
import json
import os
import shutil
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import EGB, check, failures, run, schema_args, start_afresh, write_json  # noqa: E402

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)

SAMPLE = os.path.join(SAMPLES, "dane-EGiB.gml")
PRECINCT = "061304_5.0012."
SCHEMA_ARGS = schema_args(SCHEMAS)
SHIFT = 1.5


def register_areas(path):
    """idDzialki -> poleEwidencyjne text of the current parcel versions of a file."""
    root = ET.parse(path).getroot()
    out = {}
    for member in root:
        for f in member:
            if f.tag == EGB + "EGB_DzialkaEwidencyjna" and f.find(".//" + EGB + "koniecWersjaObiekt") is None:
                out[f.find(EGB + "idDzialki").text] = f.find(EGB + "poleEwidencyjne").text
    return out


def area(points):
    pts = [tuple(p[:2]) for p in points]
    if pts[0] != pts[-1]:
        pts.append(pts[0])
    return abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:]))) / 2


run("entities", SAMPLE, "--out", "egib.json")
base_drawing = json.load(open(os.path.join(WORK, "egib.json"), encoding="utf-8"))


def parcel(entities, number):
    return next(e for e in entities if e["gml_code"] == "EGDE" and e["entity_type"] == "LWPOLYLINE"
                and e["gml_attributes"].get("identyfikator_dzialki") == PRECINCT + number)


# --- the corner of 812 and 813/1 moved -----------------------------------------------------------
drawing = copy.deepcopy(base_drawing)
entities = drawing["entities"]
pair = [parcel(entities, "812"), parcel(entities, "813/1")]
corner = next(tuple(p[:2]) for p in pair[0]["points"] if any(tuple(q[:2]) == tuple(p[:2]) for q in pair[1]["points"]))
moved = [corner[0] + SHIFT, corner[1]]
for ent in pair + [e for e in entities if e["gml_code"] == "EGPG" and e["entity_type"] == "CIRCLE"
                   and tuple(e["points"][0][:2]) == corner]:
    ent["points"] = [moved + list(p[2:]) if tuple(p[:2]) == corner else p for p in ent["points"]]
    ent["gml_status"] = "modified"
write_json("naroznik.json", drawing)
moved_drawing = copy.deepcopy(drawing)
registered = register_areas(SAMPLE)
outline_ha = {PRECINCT + n: area(parcel(entities, n)["points"]) / 10000 for n in ("812", "813/1")}
for ident, hectares in outline_ha.items():
    check("corner: %s changes its area by more than a square metre" % ident,
          abs(hectares - float(registered[ident])) * 10000 > 1.0, True)
lists = json.loads(run("choices", "naroznik.json", "--json").stdout)
keys = {row["id_dzialki"]: row["key"] for row in lists["znajdz_dzialki_egib_do_przeliczenia_pola"]}
check("corner: the choices propose both", sorted(k for k in keys if k in outline_ha), sorted(outline_ha))


def warned(lines, ident):
    """The lines that name the parcel with both areas and the key deciding it."""
    return [line for line in lines if "działka %s " % ident in line
            and "%.4f ha" % float(registered[ident]) in line and "%.4f ha" % outline_ha[ident] in line
            and "recalculate_area_egib_parcel_keys" in line and '"%s"' % keys.get(ident, "?") in line]


for folder in ("out-bez", "out-cicho", "out-z"):
    os.makedirs(os.path.join(WORK, folder))
result = json.loads(run("export-diff", "naroznik.json", SAMPLE, "out-bez", "bez", "--registers", "EGIB",
                        *SCHEMA_ARGS, "--json").stdout)["wynik"]
written = register_areas(os.path.join(WORK, "out-bez", "bez-EGiB.gml"))
for ident in outline_ha:
    check("corner without a decision: %s warned once in the result" % ident,
          len(warned(result["ostrzezenia"], ident)), 1)
    check("corner without a decision: %s keeps its register area" % ident, written[ident], registered[ident])
quiet = run("-q", "export-diff", "naroznik.json", SAMPLE, "out-cicho", "cicho", "--registers", "EGIB", *SCHEMA_ARGS)
for ident in outline_ha:
    check("corner with -q: %s warned" % ident,
          len(warned([line for line in quiet.stderr.splitlines() if line.startswith("ostrzezenia: ")], ident)), 1)
write_json("przelicz.json", {"recalculate_area_egib_parcel_keys": [keys[i] for i in outline_ha]})
result = json.loads(run("export-diff", "naroznik.json", SAMPLE, "out-z", "z", "--registers", "EGIB",
                        "--choices", "przelicz.json", *SCHEMA_ARGS, "--json").stdout)["wynik"]
written = register_areas(os.path.join(WORK, "out-z", "z-EGiB.gml"))
for ident, hectares in outline_ha.items():
    check("corner decided: %s not warned" % ident, warned(result["ostrzezenia"], ident), [])
    check("corner decided: %s has the outline's area" % ident, written[ident], "%.4f" % hectares)

# --- areas that are no register numbers ----------------------------------------------------------
OUT = os.path.join(WORK, "out-liczby")
os.makedirs(OUT)
EARLIER = os.path.join(OUT, "liczby-EGiB.gml")
shutil.copyfile(SAMPLE, EARLIER)
before = open(EARLIER, "rb").read()
cases = [("pole_ewidencyjne", value, "poleEwidencyjne")
         for value in ("NaN", "inf", "abc", 1234567890123456789012345, -1, 0)]
cases += [("pole_ewidencyjne", "", "recalculate_area_egib_parcel_keys"), ("klasouzytki", "NaN", "powierzchnia")]
for key, value, field in cases:
    what = "%s %r" % (key, value)
    # The corner moved, so that 812 is a real change of the drawing.
    drawing = copy.deepcopy(moved_drawing)
    target = parcel(drawing["entities"], "812")
    if key == "klasouzytki":
        rows = target["gml_attributes"]["klasouzytki"]
        rows = json.loads(rows) if isinstance(rows, str) else copy.deepcopy(rows)
        rows[0]["powierzchnia"] = value
        target["gml_attributes"]["klasouzytki"] = rows
    else:
        target["gml_attributes"][key] = value
    target["gml_status"] = "modified"
    write_json("liczby.json", drawing)
    proc = run("export-diff", "liczby.json", SAMPLE, "out-liczby", "liczby", "--registers", "EGIB",
               *SCHEMA_ARGS, "--json", expect=1)
    errors = json.loads(proc.stdout)["wynik"]["bledy"]
    check("%s: refused naming the parcel, its lokalnyId and the field" % what,
          any("EGB_DzialkaEwidencyjna" in e and target["gml_local_id"] in e and field in e for e in errors), True)
    check("%s: no window named" % what, any("oknie" in e for e in errors), False)
    check("%s: the earlier file kept" % what, open(EARLIER, "rb").read() == before, True)
    check("%s: nothing else published nor left behind" % what, sorted(os.listdir(OUT)), ["liczby-EGiB.gml"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("export-diff areas: OK")
