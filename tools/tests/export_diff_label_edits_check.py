#!/usr/bin/env python3
"""Label edits over `kalviron entities` of the GESUT sample, exported by
`kalviron export-diff` and read back with the standard library.

- A manhole's label moved for legibility, the manhole left as it was, and a
  label drawn by hand for a power cable the register shows without a
  presentation, the cable marked modified: each label is named in a warning
  (the object's lokalnyId, the label's text, what changed, and what would
  export it), also with -q and in the JSON report; the line of the objects
  without a real change names the cable by its lokalnyId; nothing of either
  object is written, and no other label (those the import placed) warns.
- The same manhole label with its manhole marked modified: the manhole goes
  out with the label where it was drawn, no warning names it, and the audit
  against the sample does not call its new version a copy of the old one.
- A neighbouring parcel of the EGiB sample marked modified with only its
  number moved, another parcel the subject of the work: the number is named
  in a warning that says how to export it, and the parcel does not go out.
- Two manholes moved 0.30 m east with their elevation points, the second
  point's drawn leader and labels moved along: each elevation point's leader
  end is 0.30 m east of where the register had it, and the audit against
  the register (the sample with its namespace in the register's form)
  passes without an error.

  export_diff_label_edits_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import copy
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import (GML, XLINK_HREF as XLINK, check, failures, features_of, first, local, run,  # noqa: E402
                           schema_args, start_afresh)

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)

SOURCE = os.path.join(SAMPLES, "dane-GESUT.gml")
SCHEMA_ARGS = schema_args(SCHEMAS)



def local_id(feature):
    found = first(feature, "lokalnyId")
    return None if found is None else found.text


def presentations_by_object(features):
    shown = {}
    for feature in features:
        if local(feature) == "PrezentacjaGraficzna":
            target = first(feature, "obiektPrzedstawiany").get(XLINK).lstrip("#")
            shown.setdefault(target, []).append(feature)
    return shown


def point(pos):
    return tuple(float(v) for v in pos.text.split())


SOURCE_FEATURES = features_of(SOURCE)
SOURCE_SHOWN = presentations_by_object(SOURCE_FEATURES)
ACTIVE = {local_id(f): f for f in SOURCE_FEATURES if local_id(f) and first(f, "koniecWersjaObiekt") is None
          and first(f, "koniecObiekt") is None}

run("entities", SOURCE, "--out", "encje.json")
DRAWING = json.load(open(os.path.join(WORK, "encje.json"), encoding="utf-8"))


def objects(drawing, lid):
    return [e for e in drawing["entities"] if e["gml_local_id"] == lid and e["entity_type"] not in ("TEXT", "MTEXT")]


def labels(drawing, lid):
    return [e for e in drawing["entities"] if e["entity_type"] in ("TEXT", "MTEXT")
            and e["gml_attributes"].get("label_parent_local_id") == lid]


def move(entity, east):
    entity["points"] = [[p[0] + east] + list(p[1:]) for p in entity["points"]]


def manholes_with_elevation():
    """The point manholes of the sample whose elevation point stands at
    them and has a leader in its presentation, with that point's lokalnyId."""
    found = []
    for lid, feature in ACTIVE.items():
        if local(feature) != "GES_UrzadzeniaSiecKanalizacyjna" or first(feature, "rzednaObiektu") is None:
            continue
        height = first(feature, "rzednaObiektu").get(XLINK).lstrip("#")
        height_feature = next((f for f in SOURCE_FEATURES if f.get(GML + "id") == height), None)
        if height_feature is None:
            continue
        if any(first(p, "odnosnik") is not None for p in SOURCE_SHOWN.get(height, [])):
            found.append((lid, local_id(height_feature)))
    return sorted(found)


def leader_end(feature_id, shown):
    ends = [point(first(first(p, "odnosnik"), "pos")) for p in shown.get(feature_id, [])
            if first(p, "odnosnik") is not None]
    return ends[0] if len(ends) == 1 else ends


def export(name, drawing, source=SOURCE):
    path = os.path.join(WORK, name + ".json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(drawing, out, ensure_ascii=False)
    folder = os.path.join(WORK, name)
    os.makedirs(folder)
    proc = run("export-diff", path, source, folder, "wynik", "--registers", "GESUT", *SCHEMA_ARGS, "--json")
    result = json.loads(proc.stdout)["wynik"]
    check("%s: errors" % name, result.get("bledy"), [])
    return result, os.path.join(folder, "wynik-GESUT.gml")


def audit(written, source=SOURCE):
    """The exit status and the lines of the audit of WRITTEN against SOURCE."""
    proc = subprocess.run([KALVIRON, "audit", written, "--base", source], capture_output=True, text=True, cwd=WORK)
    return proc.returncode, proc.stdout.splitlines()


(MANHOLE, HEIGHT), (MANHOLE2, HEIGHT2) = manholes_with_elevation()[:2]
# A power cable the register shows without a presentation (the import draws no label for it).
CABLE = sorted(lid for lid, f in ACTIVE.items() if local(f) == "GES_PrzewodElektroenergetyczny"
               and f.get(GML + "id") not in SOURCE_SHOWN)[0]
HYDRANT = next(e for e in DRAWING["entities"] if e["gml_code"] == "SUWH" and e["gml_status"] == "from_gml")

# --- labels moved beside objects that do not go out with them ---------------------------------
drawing = copy.deepcopy(DRAWING)
manhole_label = labels(drawing, MANHOLE)[0]
move(manhole_label, 0.5)
manhole_label["gml_status"] = "modified"
# The cable's number drawn by hand beside it and linked to it, the cable marked.
cable_label = copy.deepcopy(next(e for e in drawing["entities"] if e["entity_type"] == "TEXT"
                                 and e["gml_code"] == "SUEP" and e["gml_status"] == "from_gml"))
cable = objects(drawing, CABLE)[0]
cable_label["points"] = [[cable["points"][0][0] + 0.5, cable["points"][0][1] + 0.5]]
cable_label["gml_status"] = "new"
cable_label["gml_attributes"] = {"label_parent_local_id": CABLE}
for key in ("gml_original_points", "gml_original_attributes"):
    cable_label.pop(key, None)
drawing["entities"].append(cable_label)
for entity in objects(drawing, CABLE):
    entity["gml_status"] = "modified"
next(e for e in drawing["entities"] if e["gml_local_id"] == HYDRANT["gml_local_id"])["gml_status"] = "deleted"

result, written = export("etykiety", drawing)
warnings = result.get("ostrzezenia", [])
label_warnings = [w for w in warnings if w.startswith("GESUT: etykieta")]
check("moved labels: one warning each", len(label_warnings), 2)
manhole_warning = [w for w in label_warnings if "lokalnyId=" + MANHOLE in w]
cable_warning = [w for w in label_warnings if "lokalnyId=" + CABLE in w]
check("the manhole's label warning", manhole_warning,
      ["GESUT: etykieta „%s” obiektu lokalnyId=%s (przesunięta o 0.50 m) nie trafi do eksportu: sam obiekt "
       "nie jest zmieniony; oznaczenie go jako zmodyfikowanego wyeksportuje etykietę."
       % (manhole_label["text_content"], MANHOLE)])
check("the cable's label warning", cable_warning,
      ["GESUT: etykieta „%s” obiektu lokalnyId=%s (dodana) nie trafi do eksportu: obiekt nie ma "
       "w zasobie prezentacji graficznej, a eksport różnicowy nie tworzy jej dla obiektu z zasobu."
       % (cable_label["text_content"], CABLE)])
check("the object without a real change named by its lokalnyId",
      [w for w in warnings if w.startswith("Pominieto ")],
      ["Pominieto 1 obiektow oznaczonych jako zmodyfikowane, bo nie maja realnych zmian geometrii ani istotnych "
       "atrybutow. Obiekty: GES_PrzewodElektroenergetyczny lokalnyId=%s." % CABLE])
check("moved labels: only the hydrant goes out", (result.get("usuniete"), result.get("zmodyfikowane")), (1, 0))
written_ids = {local_id(f) for f in features_of(written) if local_id(f)}
check("moved labels: neither object written", sorted(written_ids & {MANHOLE, CABLE}), [])

# The same warnings under -q, on standard error, which -q keeps them on.
folder = os.path.join(WORK, "cicho")
os.makedirs(folder)
quiet = run("-q", "export-diff", os.path.join(WORK, "etykiety.json"), SOURCE, folder, "wynik", "--registers", "GESUT",
            *SCHEMA_ARGS)
quiet_lines = quiet.stderr.splitlines()
check("-q: the label warnings kept",
      sorted(line for line in quiet_lines if line.startswith("ostrzezenia: GESUT: etykieta")),
      sorted("ostrzezenia: " + w for w in label_warnings))

# --- the same label with its manhole marked ----------------------------------------------------
drawing = copy.deepcopy(DRAWING)
manhole_label = labels(drawing, MANHOLE)[0]
move(manhole_label, 0.5)
manhole_label["gml_status"] = "modified"
for entity in objects(drawing, MANHOLE):
    entity["gml_status"] = "modified"
result, written = export("oznaczony", drawing)
check("marked: no label warning", [w for w in result.get("ostrzezenia", []) if w.startswith("GESUT: etykieta")], [])
features = features_of(written)
active = [f for f in features if local_id(f) == MANHOLE and first(f, "koniecWersjaObiekt") is None]
check("marked: the manhole's new version written", len(active), 1)
if active:
    shown = presentations_by_object(features).get(active[0].get(GML + "id"), [])
    label_points = [point(first(first(p, "etykieta"), "pos")) for p in shown if first(p, "etykieta") is not None]
    x, y = manhole_label["points"][0][:2]
    check("marked: the label where it was drawn",
          [(round(n - y, 2), round(e - x, 2)) for n, e in label_points], [(0.0, 0.0)])
code, lines = audit(written)
check("marked: the audit does not call the new version a copy",
      [line for line in lines if "Aktywna wersja ma nowy wersjaId" in line], [])

# --- manholes and their elevation points moved -------------------------------------------------
# Against a copy of the sample whose namespace has the register's form, so
# that the audit has none of the sample's own readiness errors to report.
MENDED = os.path.join(WORK, "zrodlo-GESUT.gml")
with open(SOURCE, encoding="utf-8") as text, open(MENDED, "w", encoding="utf-8") as out:
    out.write(text.read().replace("PL.PZGIK.0000.GESUT", "PL.PZGiK.1234.GESUT"))
run("entities", MENDED, "--out", "zrodlo.json")
drawing = json.load(open(os.path.join(WORK, "zrodlo.json"), encoding="utf-8"))
SHIFT = 0.30
for lid in (MANHOLE, HEIGHT, MANHOLE2, HEIGHT2):
    for entity in objects(drawing, lid):
        move(entity, SHIFT)
        entity["gml_status"] = "modified"
# The second point's leader and labels are drawn along with it.
for entity in objects(drawing, HEIGHT2):
    north, east = entity["gml_attributes"]["label_reference_position"]
    entity["gml_attributes"]["label_reference_position"] = [north, east + SHIFT]
for label in labels(drawing, HEIGHT2):
    move(label, SHIFT)
    label["gml_status"] = "modified"
result, written = export("przesuniecie", drawing, MENDED)
features = features_of(written)
shown = presentations_by_object(features)
for what, height in (("leader kept", HEIGHT), ("leader drawn along", HEIGHT2)):
    source_end = leader_end(ACTIVE[height].get(GML + "id"), SOURCE_SHOWN)
    active = [f for f in features if local_id(f) == height and first(f, "koniecWersjaObiekt") is None]
    check("%s: the elevation point's new version written" % what, len(active), 1)
    if active and isinstance(source_end, tuple):
        end = leader_end(active[0].get(GML + "id"), shown)
        check("%s: the leader end follows the point" % what,
              None if not isinstance(end, tuple) else (round(end[0] - source_end[0], 2), round(end[1] - source_end[1], 2)),
              (0.0, SHIFT))
code, lines = audit(written, MENDED)
check("moved: the audit passes", code, 0)
check("moved: no error in the audit", [line for line in lines if line.startswith("[BLAD]")], [])
check("moved: no same-data warning", [line for line in lines if "Aktywna wersja ma nowy wersjaId" in line], [])

# --- a neighbouring parcel's number moved (EGiB) ----------------------------------------------
EGIB = os.path.join(SAMPLES, "dane-EGiB.gml")
run("entities", EGIB, "--out", "egib.json")
drawing = json.load(open(os.path.join(WORK, "egib.json"), encoding="utf-8"))
parcels = [e for e in drawing["entities"] if e["gml_code"] == "EGDE" and e["entity_type"] == "LWPOLYLINE"
           and e["gml_status"] == "from_gml"]
subject, neighbour = parcels[0], parcels[1]
neighbour["gml_status"] = "modified"
number = labels(drawing, neighbour["gml_local_id"])[0]
move(number, 1.0)
number["gml_status"] = "modified"
path = os.path.join(WORK, "sasiad.json")
with open(path, "w", encoding="utf-8") as out:
    json.dump(drawing, out, ensure_ascii=False)
choices = os.path.join(WORK, "wybory.json")
with open(choices, "w", encoding="utf-8") as out:
    json.dump({"dzialki_przedmiotowe": [subject["gml_attributes"]["identyfikator_dzialki"]]}, out)
os.makedirs(os.path.join(WORK, "sasiad"))
proc = subprocess.run([KALVIRON, "export-diff", path, EGIB, os.path.join(WORK, "sasiad"), "wynik", "--registers", "EGIB",
                       "--choices", choices, *SCHEMA_ARGS, "--json"], capture_output=True, text=True, cwd=WORK)
result = json.loads(proc.stdout)["wynik"]
check("neighbour: the number's warning",
      [w for w in result.get("ostrzezenia", []) if w.startswith("EGIB: etykieta")],
      ["EGIB: etykieta „%s” obiektu lokalnyId=%s (przesunięta o 1.00 m) nie trafi do eksportu: opis działki "
       "sąsiedniej nie jest zmianą jej danych ewidencyjnych; wskazanie jej jako działki przedmiotowej "
       "(dzialki_przedmiotowe) razem z wpisaniem klucza „%s|%s” do force_non_survey_egib_parcel_keys w pliku "
       "--choices wyeksportuje działkę z etykietą."
       % (number["text_content"], neighbour["gml_local_id"], neighbour["gml_local_id"], neighbour["gml_version_id"])])
check("neighbour: not exported", result.get("zmodyfikowane"), 0)

# The remedy the warning names works: with the key the parcel goes out with its number where it was drawn.
with open(choices, "w", encoding="utf-8") as out:
    json.dump({"dzialki_przedmiotowe": [subject["gml_attributes"]["identyfikator_dzialki"],
                                        neighbour["gml_attributes"]["identyfikator_dzialki"]],
               "force_non_survey_egib_parcel_keys": ["%s|%s" % (neighbour["gml_local_id"], neighbour["gml_version_id"])]},
              out)
os.makedirs(os.path.join(WORK, "sasiad-klucz"))
proc = subprocess.run([KALVIRON, "export-diff", path, EGIB, os.path.join(WORK, "sasiad-klucz"), "wynik", "--registers",
                       "EGIB", "--choices", choices, *SCHEMA_ARGS, "--json"], capture_output=True, text=True, cwd=WORK)
result = json.loads(proc.stdout)["wynik"]
check("neighbour with its key: no label warning",
      [w for w in result.get("ostrzezenia", []) if "„%s”" % number["text_content"] in w], [])
written = os.path.join(WORK, "sasiad-klucz", "wynik-EGiB.gml")
features = features_of(written) if os.path.exists(written) else []
active = [f for f in features if local_id(f) == neighbour["gml_local_id"] and first(f, "koniecWersjaObiekt") is None]
check("neighbour with its key: the parcel's new version written", len(active), 1)
if active:
    shown = presentations_by_object(features).get(active[0].get(GML + "id"), [])
    x, y = number["points"][0][:2]
    check("neighbour with its key: the number where it was drawn",
          [(round(n - y, 2), round(e - x, 2)) for n, e in
           (point(first(first(p, "etykieta"), "pos")) for p in shown if first(p, "etykieta") is not None)],
          [(0.0, 0.0)])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
