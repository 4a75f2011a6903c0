#!/usr/bin/env python3
"""The accounting of the differential export: every drawn entity and label
of status new or modified is in the written files or named in a warning,
counted on jobs made over `kalviron entities` of the public samples and read
back with the standard library.

- GESUT: a new water conduit with two new elevation points drawn without
  ids on two of its vertices, their height labels drawn beside them with no
  link (one at two decimals, one at one), a label that matches no object and
  a register label moved alone.  The height labels are written in their
  points' presentations; each point is written with the conduit's
  rzednaObiektu; the other two labels are named in warnings (text, place,
  why); every warning is kept under -q; the file passes the schemas.
- EGiB: the area of 815/1 changed, whose register outline has a vertex the
  register file gives no boundary point: the export writes the parcel with
  the relations of its other vertices and names the vertex in wady_zrodla and
  a warning (also under -q); a vertex of the same parcel moved 0.5 m off
  every point still ends the export naming the vertex.
- EGiB: a building's storey count "1e1" and built-up areas that are no
  finite number above 0 m², and a parcel area "-0.0": each refused naming
  the element and the value, nothing published, no counts on standard
  output and no warning saying the export went on; the same counts left out
  of a run into a folder that is not there.

  export_diff_accounting_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import copy
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import (GML, XLINK_HREF as XLINK, check, failures, features_of, first, local, run,  # noqa: E402
                           schema_args, start_afresh)

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)
SCHEMA_ARGS = schema_args(SCHEMAS)
TEXTS = ("TEXT", "MTEXT")



def positions(element):
    """Every position under ELEMENT as (east, north), rounded to 0.01 m."""
    found = []
    for where in element.iter():
        if local(where) in ("pos", "posList") and where.text:
            numbers = [float(v) for v in where.text.split()]
            found += [(round(numbers[i + 1], 2), round(numbers[i], 2)) for i in range(0, len(numbers) - 1, 2)]
    return found


def fresh(entity, points, status="new"):
    """ENTITY drawn anew at POINTS: no register identity, no stored label
    placement, no height link."""
    made = copy.deepcopy(entity)
    made["points"] = [list(p) for p in points]
    made["gml_status"] = status
    for key in ("gml_local_id", "gml_version_id", "gml_start_obiekt"):
        made[key] = ""
    made["gml_attributes"] = {k: v for k, v in entity["gml_attributes"].items()
                              if not k.startswith(("_", "label_", "linked_", "rzedna"))}
    for key in ("gml_original_points", "gml_original_attributes"):
        made.pop(key, None)
    return made


def export(name, drawing, source, registers, *extra, expect=0):
    path = os.path.join(WORK, name + ".json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(drawing, out, ensure_ascii=False)
    folder = os.path.join(WORK, name)
    os.makedirs(folder)
    proc = run("export-diff", path, source, folder, "wynik", "--registers", registers, *SCHEMA_ARGS, *extra,
               "--json", expect=expect)
    quiet_folder = folder + "-q"
    os.makedirs(quiet_folder)
    quiet = run("-q", "export-diff", path, source, quiet_folder, "wynik", "--registers", registers, *SCHEMA_ARGS,
                *extra, expect=expect)
    return json.loads(proc.stdout)["wynik"], folder, quiet.stderr.splitlines()


def account(what, drawing, result, written, is_written):
    """Every drawn change of status new or modified is written (IS_WRITTEN)
    or named in a warning: by its lokalnyId, or its text and place."""
    warnings = result.get("ostrzezenia", [])
    drawn = [e for e in drawing["entities"] if e["gml_status"] in ("new", "modified")]
    counted = {"written": 0, "warned": 0}
    for entity in drawn:
        if is_written(entity, written):
            counted["written"] += 1
            continue
        if entity["entity_type"] in TEXTS:
            place = "(%.2f, %.2f)" % tuple(entity["points"][0][:2])
            named = [w for w in warnings if "„%s”" % entity["text_content"] in w
                     and (place in w or "lokalnyId=" in w)]
        else:
            named = [w for w in warnings if entity["gml_local_id"] and entity["gml_local_id"] in w]
        if named:
            counted["warned"] += 1
        else:
            failures.append("%s: %s %r %s neither written nor named in a warning"
                            % (what, entity["entity_type"], entity.get("text_content") or entity["gml_code"],
                               entity["points"][:1]))
    check("%s: drawn = written + warned" % what, counted["written"] + counted["warned"], len(drawn))
    return counted


def unstamped(text):
    """TEXT without the export's own time in the identifiers it names."""
    return re.sub(r"_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d", "_<czas>", text)


def quiet_keeps(what, result, quiet_lines):
    kept = {unstamped(line) for line in quiet_lines}
    check("%s: -q keeps every warning" % what,
          sorted(w for w in result.get("ostrzezenia", []) if unstamped("ostrzezenia: " + w) not in kept), [])


# --- GESUT: a new conduit with its elevation points and their labels ---------------------------
SOURCE = os.path.join(SAMPLES, "dane-GESUT.gml")
run("entities", SOURCE, "--out", "gesut.json")
DRAWING = json.load(open(os.path.join(WORK, "gesut.json"), encoding="utf-8"))
entities = DRAWING["entities"]
conduit_model = next(e for e in entities if e["gml_code"] == "SUWP" and e["entity_type"] == "LWPOLYLINE")
height_model = next(e for e in entities if e["gml_code"] in ("SURZ", "GES_Rzedna") and e["entity_type"] not in TEXTS
                    and e["gml_status"] == "from_gml")
height_label_model = next(e for e in entities if e["entity_type"] in TEXTS
                          and e["gml_attributes"].get("label_parent_local_id") == height_model["gml_local_id"])
conduit_label_model = next(e for e in entities if e["entity_type"] in TEXTS
                           and e["gml_attributes"].get("label_parent_local_id") == conduit_model["gml_local_id"])

OFFSET = (40.0, 35.0)
vertices = [[p[0] + OFFSET[0], p[1] + OFFSET[1]] for p in conduit_model["points"]]
conduit = fresh(conduit_model, vertices)
heights = []
labels = []
for vertex, height, text in ((vertices[0], "154.36", "154.36"), (vertices[1], "154.19", "154.2")):
    point = fresh(height_model, [vertex])
    point["gml_attributes"]["rzedna"] = height
    heights.append(point)
    label = fresh(height_label_model, [[vertex[0] + 0.8, vertex[1] + 0.6]])
    label["text_content"] = text
    labels.append(label)
stray = fresh(conduit_label_model, [[vertices[0][0] + 60.0, vertices[0][1] + 60.0]])
stray["text_content"] = "gn 32"
moved = next(e for e in entities if e["entity_type"] in TEXTS and e["gml_status"] == "from_gml"
             and e["gml_attributes"].get("label_parent_local_id")
             and e["gml_attributes"]["label_parent_local_id"] != height_model["gml_local_id"])
moved["points"] = [[moved["points"][0][0] + 0.7] + list(moved["points"][0][1:])]
moved["gml_status"] = "modified"
entities += [conduit, *heights, *labels, stray]

result, folder, quiet_lines = export("gesut", DRAWING, SOURCE, "GESUT")
check("GESUT: errors", result.get("bledy"), [])
check("GESUT: no schema finding", [w for w in result.get("ostrzezenia", []) if "XSD" in w], [])
features = features_of(os.path.join(folder, "wynik-GESUT.gml"))
by_id = {f.get(GML + "id"): f for f in features}
new_conduits = [f for f in features if local(f) == "GES_PrzewodWodociagowy"
                and positions(first(f, "geometria"))[:1] == [tuple(round(v, 2) for v in vertices[0][:2])]]
check("GESUT: the conduit written once", len(new_conduits), 1)
conduit_id = new_conduits[0].get(GML + "id") if new_conduits else None
presented = {}
for feature in features:
    if local(feature) == "PrezentacjaGraficzna":
        presented.setdefault(first(feature, "obiektPrzedstawiany").get(XLINK).lstrip("#"), []).append(feature)

written_points = {}
for point, label in zip(heights, labels):
    where = tuple(round(v, 2) for v in point["points"][0][:2])
    found = [f for f in features if local(f) == "GES_Rzedna" and positions(first(f, "geometria")) == [where]]
    check("GESUT: height %s written once" % point["gml_attributes"]["rzedna"], len(found), 1)
    if len(found) != 1:
        continue
    written_points[where] = found[0]
    shown = presented.get(found[0].get(GML + "id"), [])
    etykiety = [first(p, "Etykieta") for p in shown if first(p, "Etykieta") is not None]
    check("GESUT: label %s in the point's presentation" % label["text_content"],
          [(first(p, "name").text if first(p, "name") is not None else None, positions(e)[:1])
           for p, e in zip(shown, etykiety)],
          [(label["text_content"], [tuple(round(v, 2) for v in label["points"][0][:2])])])


check("GESUT: the conduit names both elevation points (rzednaObiektu)",
      sorted(r.get(XLINK).lstrip("#") for r in new_conduits[0].iter() if local(r) == "rzednaObiektu")
      if new_conduits else None, sorted(f.get(GML + "id") for f in written_points.values()))


def gesut_written(entity, written):
    where = tuple(round(v, 2) for v in entity["points"][0][:2])
    if entity is conduit:
        return bool(new_conduits)
    if entity in heights:
        return where in written_points
    if entity in labels:
        point = written_points.get(tuple(round(v, 2) for v in heights[labels.index(entity)]["points"][0][:2]))
        return point is not None and any(
            first(p, "Etykieta") is not None and positions(first(p, "Etykieta"))[:1] == [where]
            for p in presented.get(point.get(GML + "id"), []))
    return False


counted = account("GESUT", DRAWING, result, None, gesut_written)
check("GESUT: written, warned", (counted["written"], counted["warned"]), (5, 2))
stray_warnings = [w for w in result.get("ostrzezenia", []) if "„gn 32”" in w]
check("GESUT: the stray label's warning", stray_warnings,
      ["GESUT: etykieta „gn 32” w punkcie (%.2f, %.2f) (dodana) nie trafi do eksportu: nie odpowiada żadnemu "
       "obiektowi eksportu (nie jest powiązana z obiektem, a jej tekst i położenie nie wskazują żadnego)."
       % tuple(stray["points"][0][:2])])
quiet_keeps("GESUT", result, quiet_lines)

# --- EGiB: 815/1's area changed; its register outline has a vertex without a point -------------
EGIB = os.path.join(SAMPLES, "dane-EGiB.gml")
run("entities", EGIB, "--out", "egib.json")
EGIB_DRAWING = json.load(open(os.path.join(WORK, "egib.json"), encoding="utf-8"))
PARCEL = "061304_5.0012.815/1"


def parcel_of(drawing):
    return next(e for e in drawing["entities"] if e["gml_code"] == "EGDE" and e["entity_type"] == "LWPOLYLINE"
                and e["gml_attributes"].get("identyfikator_dzialki") == PARCEL)


drawing = copy.deepcopy(EGIB_DRAWING)
parcel = parcel_of(drawing)
parcel["gml_status"] = "modified"
area = float(parcel["gml_attributes"]["pole_ewidencyjne"])
parcel["gml_attributes"]["pole_ewidencyjne"] = "%.4f" % (area + 0.0010)
result, folder, quiet_lines = export("egib", drawing, EGIB, "EGIB")
check("815/1: errors", result.get("bledy"), [])
defects = [w for w in result.get("wady_zrodla", []) if w.startswith("Działka " + PARCEL + ": wierzchołek (8430958.070, "
                                                                                    "5724123.050)")]
check("815/1: the vertex named among the register's defects", len(defects), 1)
check("815/1: and in a warning", [w for w in result.get("ostrzezenia", []) if w in defects], defects)
features = features_of(os.path.join(folder, "wynik-EGiB.gml"))
written = [f for f in features if local(f) == "EGB_DzialkaEwidencyjna" and first(f, "idDzialki") is not None
           and first(f, "idDzialki").text == PARCEL and first(f, "koniecWersjaObiekt") is None]
check("815/1: its new version written", len(written), 1)
if written:
    relations = [r for r in written[0].iter() if local(r) == "punktGranicyDzialki"]
    check("815/1: the relations of its other five vertices", len(relations), 5)
check("815/1: no schema finding", [w for w in result.get("ostrzezenia", []) if "XSD" in w and "815/1" in w], [])
account("815/1", drawing, result, None, lambda entity, _: entity is parcel and bool(written))
quiet_keeps("815/1", result, quiet_lines)

# The vertex moved 0.5 m: no longer the register's, it ends the export.
drawing = copy.deepcopy(EGIB_DRAWING)
parcel = parcel_of(drawing)
parcel["gml_status"] = "modified"
corner = next(i for i, p in enumerate(parcel["points"]) if abs(p[0] - 8430958.07) < 0.001 and abs(p[1] - 5724123.05) < 0.001)
parcel["points"][corner] = [parcel["points"][corner][0] + 0.5, parcel["points"][corner][1]]
path = os.path.join(WORK, "przesuniety.json")
with open(path, "w", encoding="utf-8") as out:
    json.dump(drawing, out, ensure_ascii=False)
os.makedirs(os.path.join(WORK, "przesuniety"))
proc = run("export-diff", path, EGIB, os.path.join(WORK, "przesuniety"), "wynik", "--registers", "EGIB", *SCHEMA_ARGS,
           "--json", expect=1)
errors = json.loads(proc.stdout)["wynik"].get("bledy", [])
check("moved vertex: the export ends naming it",
      [e for e in errors if e.startswith("EGIB: brak punktu dla wierzcholka (8430958.570, 5724123.050)")], errors[:1])
check("moved vertex: nothing written", os.listdir(os.path.join(WORK, "przesuniety")), [])

# --- EGiB: building values refused, nothing published, no counts -----------------------------
def building_of(drawing):
    return next(e for e in drawing["entities"] if e["gml_code"] == "EGBU" and e["entity_type"] == "LWPOLYLINE"
                and e["gml_status"] == "from_gml")


def refused(name, drawing, element, value):
    """The export of DRAWING exits 1 naming ELEMENT and VALUE in its error,
    publishes nothing and prints no counts."""
    path = os.path.join(WORK, name + ".json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(drawing, out, ensure_ascii=False)
    folder = os.path.join(WORK, name)
    os.makedirs(folder)
    proc = run("export-diff", path, EGIB, folder, "wynik", "--registers", "EGIB", *SCHEMA_ARGS, expect=1)
    errors = [line for line in proc.stderr.splitlines() if line.startswith("bledy: ")]
    check("%s: the error names %s '%s'" % (name, element, value),
          any("%s '%s'" % (element, value) in line for line in errors), True)
    check("%s: nothing published" % name, os.listdir(folder), [])
    check("%s: no counts" % name, [line for line in proc.stdout.splitlines() if line.split(":")[0]
                                   in ("nowe", "zmodyfikowane", "usuniete", "zweryfikowane")], [])
    check("%s: no claim that the export went on" % name, "Eksport nie zostal przerwany" in proc.stderr, False)


for number, (key, element, value) in enumerate(
        [("liczba_kondygnacji", "liczbaKondygnacjiNadziemnych", "1e1")]
        + [("powierzchnia_zabudowy", "powZabudowy", v) for v in ("NaN", "-5", "1e30", "0", "abc")]):
    drawing = copy.deepcopy(EGIB_DRAWING)
    building = building_of(drawing)
    building["gml_status"] = "modified"
    building["gml_attributes"][key] = value
    refused("budynek-%d" % number, drawing, element, value)

drawing = copy.deepcopy(EGIB_DRAWING)
parcel = parcel_of(drawing)
parcel["gml_status"] = "modified"
parcel["gml_attributes"]["pole_ewidencyjne"] = "-0.0"
refused("pole-ujemne-zero", drawing, "poleEwidencyjne", "-0.0")

# Into a folder that is not there: the reason on standard error, no counts on standard output.
drawing = copy.deepcopy(EGIB_DRAWING)
parcel = parcel_of(drawing)
parcel["gml_status"] = "modified"
parcel["gml_attributes"]["pole_ewidencyjne"] = "%.4f" % (area + 0.0010)
path = os.path.join(WORK, "bez-folderu.json")
with open(path, "w", encoding="utf-8") as out:
    json.dump(drawing, out, ensure_ascii=False)
proc = run("export-diff", path, EGIB, os.path.join(WORK, "nie-ma"), "wynik", "--registers", "EGIB", *SCHEMA_ARGS,
           expect=1)
check("missing folder: the reason", any("Folder eksportu nie istnieje" in line for line in proc.stderr.splitlines()),
      True)
check("missing folder: no counts", [line for line in proc.stdout.splitlines() if line.startswith("nowe")], [])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
