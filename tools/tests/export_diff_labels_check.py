#!/usr/bin/env python3
"""An as-built water connection drawn over `kalviron entities` of the GESUT
sample, exported by `kalviron export-diff` in a process of its own: a new
water conduit and a new valve, each with its label drawn as the drawing
import draws the labels of the existing ones (status new, no parent link),
and a hydrant deleted.  The written file holds the new conduit and the valve
once each with their drawn labels in their presentations (text, position,
rotation, justification), the hydrant ended and nothing else; the schema
accepts it.  Likewise the merge of the EGiB sample's 810/3 and 810/4 into a
new parcel 810/5 with its number drawn inside it and a new building with its
label (turned by 30 degrees): both texts and positions are the new objects'
presentations as drawn, with the register's default justification and
rotation of a new EGiB object.  Read back
with the standard library.

Each export also runs right after `entities` in one process (kal_one_process,
as the demo runs its steps) and writes the same file, the run's own time and
the new objects' identifiers aside.

  export_diff_labels_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR ONE_PROCESS
"""
import copy
import json
import math
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import check, failures, run, start  # noqa: E402

KALVIRON, SAMPLES, SCHEMAS, WORK, ONE_PROCESS = sys.argv[1:6]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(os.path.join(WORK, "out"))
start(KALVIRON, WORK)

SOURCE = os.path.join(SAMPLES, "dane-GESUT.gml")
GML = "{http://www.opengis.net/gml/3.2}"
XLINK = "{http://www.w3.org/1999/xlink}href"
SHIFT = (3.0, -2.0)

run("entities", SOURCE, "--out", "encje.json")
drawing = json.load(open(os.path.join(WORK, "encje.json"), encoding="utf-8"))
entities = drawing["entities"]


UUID = r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"


def masked(text, source_ids):
    """The file without the run's own date and time and with each new
    identifier (and the geometry ids made of its first eight digits) named
    by its place among the new ones."""
    run = re.search(r"_(?:ROZNICOWY|MDCP)_(\d{4})(\d\d)(\d\d)\d{6}", text)
    if run:
        year, month, day = run.groups()
        text = re.sub(year + "-" + month + "-" + day + r"[T ]\d\d[:-]\d\d[:-]\d\d", "<czas>", text)
        text = re.sub(year + month + day + r"\d{6}", "<czas>", text)
    new_ids = {}
    text = re.sub(UUID, lambda m: m.group(0) if m.group(0) in source_ids
                  else new_ids.setdefault(m.group(0), "<nowy %d>" % len(new_ids)), text)
    prefixes = {uuid[:8]: name for uuid, name in new_ids.items()}
    return re.sub(r"geom_([0-9a-f]{8})_", lambda m: "geom_" + prefixes.get(m.group(1), m.group(1)) + "_", text)


def same_in_one_process(what, source, edit, name, registers):
    """The export of EDIT run after `entities` of SOURCE in one process writes
    what the export in a process of its own wrote."""
    folder = os.path.join(WORK, "jeden-" + name)
    os.makedirs(folder)
    proc = subprocess.run([ONE_PROCESS, "entities", source, "--out", os.path.join(WORK, "jeden-" + name + ".json"),
                           "--then", "export-diff", edit, source, folder, name, "--registers", registers, *schemas],
                          capture_output=True, text=True, cwd=WORK)
    check("%s in one process: exit status" % what, proc.returncode, 0)
    source_ids = set(re.findall(UUID, open(source, encoding="utf-8").read()))
    for written in sorted(os.listdir(os.path.join(WORK, "out"))):
        if not written.startswith(name + "-"):
            continue
        alone = open(os.path.join(WORK, "out", written), encoding="utf-8").read()
        after = os.path.join(folder, written)
        check("%s in one process: %s the same" % (what, written),
              os.path.exists(after) and masked(open(after, encoding="utf-8").read(), source_ids)
              == masked(alone, source_ids), True)


def first(code, kind):
    return next(e for e in entities if e["gml_code"] == code and e["entity_type"] == kind)


def label_of(obj):
    return next(e for e in entities if e["entity_type"] == "TEXT"
                and e["gml_attributes"].get("label_parent_local_id") == obj["gml_local_id"])


def shifted(points):
    return [[p[0] + SHIFT[0], p[1] + SHIFT[1]] + list(p[2:]) for p in points]


def new_object(obj):
    """The object drawn anew: its attributes as drawn, no register identity."""
    fresh = copy.deepcopy(obj)
    fresh["points"] = shifted(obj["points"])
    fresh["gml_status"] = "new"
    for key in ("gml_local_id", "gml_version_id", "gml_start_obiekt"):
        fresh[key] = ""
    # Its register values as drawn; no stored label placement, no height nor link to an elevation point.
    fresh["gml_attributes"] = {k: v for k, v in obj["gml_attributes"].items()
                               if not k.startswith(("_", "label_", "linked_", "rzedna"))}
    for key in ("gml_original_points", "gml_original_attributes"):
        fresh.pop(key, None)
    return fresh


def new_label(label):
    """The label drawn beside it as the import draws one, with no link to its object."""
    fresh = copy.deepcopy(label)
    fresh["points"] = shifted(label["points"])
    fresh["gml_status"] = "new"
    fresh["gml_attributes"] = {k: v for k, v in label["gml_attributes"].items()
                               if not k.startswith("label_parent") and not k.startswith("_source")}
    for key in ("gml_original_points", "gml_original_attributes"):
        fresh.pop(key, None)
    return fresh


conduit, valve = first("SUWP", "LWPOLYLINE"), first("SUWW", "CIRCLE")
drawn = {"GES_PrzewodWodociagowy": new_label(label_of(conduit)),
         "GES_UrzadzeniaSiecWodociagowa": new_label(label_of(valve))}
hydrant = first("SUWH", "CIRCLE")
hydrant["gml_status"] = "deleted"
entities += [new_object(conduit), drawn["GES_PrzewodWodociagowy"], new_object(valve),
             drawn["GES_UrzadzeniaSiecWodociagowa"]]
with open(os.path.join(WORK, "edycja.json"), "w", encoding="utf-8") as out:
    json.dump(drawing, out, ensure_ascii=False)

schemas = ["--xsd-dir", os.path.join(SCHEMAS, "registers"), "--catalog", os.path.join(SCHEMAS, "ogc", "catalog.xml")]
result = json.loads(run("export-diff", "edycja.json", SOURCE, "out", "wynik", "--registers", "GESUT",
                        *schemas, "--json").stdout)["wynik"]
check("errors", result.get("bledy"), [])
check("counts", (result.get("nowe"), result.get("usuniete"), result.get("zmodyfikowane")), (2, 1, 0))

same_in_one_process("as-built", SOURCE, "edycja.json", "wynik", "GESUT")
root = ET.parse(os.path.join(WORK, "out", "wynik-GESUT.gml")).getroot()
features = [f for member in root if member.tag.endswith("featureMember") for f in member]


def local(element):
    return element.tag.split("}")[1]


def child(element, name):
    return next((c for c in element.iter() if local(c) == name), None)


by_id = {f.get(GML + "id"): f for f in features}
presentations = [f for f in features if local(f) == "PrezentacjaGraficzna"]
kinds = sorted(local(f) for f in features if local(f) != "PrezentacjaGraficzna")
check("members", kinds, ["GES_PrzewodWodociagowy", "GES_UrzadzeniaSiecWodociagowa",
                         "GES_UrzadzeniaSiecWodociagowa"])
ended = [f for f in features if child(f, "koniecObiekt") is not None or child(f, "koniecWersjaObiekt") is not None]
check("the hydrant is ended", [child(f, "lokalnyId").text for f in ended], [hydrant["gml_local_id"]])

def check_presentation(what, feature, presentations, label, text_of, turned=None):
    """The one presentation of FEATURE shows LABEL as drawn: its text (read by
    TEXT_OF from the presentation and its Etykieta), position, justification
    and rotation; TURNED, when given, the (justification, rotation in degrees)
    written instead of the label's."""
    gml_id = feature.get(GML + "id")
    shown = [p for p in presentations if child(p, "obiektPrzedstawiany") is not None
             and (child(p, "obiektPrzedstawiany").get(XLINK) or "").lstrip("#") == gml_id]
    check("%s: one presentation" % what, len(shown), 1)
    etykieta = child(shown[0], "Etykieta") if len(shown) == 1 else None
    check("%s: a label in the presentation" % what, etykieta is not None, True)
    if etykieta is None:
        return
    text = text_of(shown[0], etykieta)
    check("%s: label text" % what, None if text is None else text.text, label["text_content"])
    north, east = (float(v) for v in child(etykieta, "pos").text.split())
    x, y = label["points"][0][:2]
    check("%s: label position" % what, (round(east - x, 2), round(north - y, 2)), (0.0, 0.0))
    justification, degrees = turned or (label["gml_attributes"]["label_justification"], label["text_rotation"])
    check("%s: justification" % what, child(etykieta, "justyfikacja").text, str(justification))
    angle = float(child(etykieta, "katObrotu").text)
    turn = math.radians(degrees) % (2 * math.pi)
    check("%s: rotation" % what, round(min(abs(angle - turn), 2 * math.pi - abs(angle - turn)), 3), 0.0)


drawn_points = {"GES_PrzewodWodociagowy": shifted(conduit["points"]),
                "GES_UrzadzeniaSiecWodociagowa": shifted(valve["points"])}
for kind, label in drawn.items():
    news = [f for f in features if local(f) == kind and f not in ended]
    check("%s once" % kind, len(news), 1)
    if news:
        # The geometry as drawn, to 0.01 m, northing first.
        where = child(news[0], "posList") if child(news[0], "posList") is not None else child(news[0], "pos")
        numbers = [float(v) for v in where.text.split()]
        written = [(numbers[i + 1], numbers[i]) for i in range(0, len(numbers), 2)]
        check("%s: geometry" % kind, [(round(x, 2), round(y, 2)) for x, y in written],
              [(round(p[0], 2), round(p[1], 2)) for p in drawn_points[kind]])
    if news:
        # A utility presentation names its text in gml:name.
        check_presentation(kind, news[0], presentations, label, lambda p, e: child(p, "name"))


# --- the merge of 810/3 and 810/4 into a new parcel 810/5 with a new building --------------------
EGIB = os.path.join(SAMPLES, "dane-EGiB.gml")
run("entities", EGIB, "--out", "egib.json")
drawing = json.load(open(os.path.join(WORK, "egib.json"), encoding="utf-8"))
entities = drawing["entities"]
PRECINCT = "061304_5.0012."


def parcel(number):
    return next(e for e in entities if e["gml_code"] == "EGDE" and e["entity_type"] == "LWPOLYLINE"
                and e["gml_attributes"].get("identyfikator_dzialki") == PRECINCT + number)


def ring(ent):
    points = [tuple(p[:2]) for p in ent["points"]]
    return points[:-1] if points[0] == points[-1] else points


def union_outline(a, b):
    """The outline of two rings drawn the same way round that share one chain
    of vertices: A from the end of the chain round to its start, then B's own."""
    in_b = set(b)
    shared = [p in in_b for p in a]
    start = next(i for i in range(len(a)) if shared[i] and not shared[i - 1])
    end = start
    while shared[(end + 1) % len(a)]:
        end += 1
    outline = [a[i % len(a)] for i in range(end, start + len(a) + 1)]
    j = b.index(a[start % len(a)]) + 1
    while b[j % len(b)] != a[end % len(a)]:
        outline.append(b[j % len(b)])
        j += 1
    return outline + [outline[0]]


def area(points):
    return abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:]))) / 2


first, second = parcel("810/4"), parcel("810/3")
a, b = ring(first), ring(second)
outline = union_outline(a, b)
kept = set(outline)
for point in entities:
    if point["gml_code"] == "EGPG" and point["entity_type"] == "CIRCLE" and tuple(point["points"][0][:2]) in (
            set(a) & set(b)) - kept:
        point["gml_status"] = "deleted"
first["gml_status"] = second["gml_status"] = "deleted"
hectares = "%.4f" % (area(outline) / 10000)
merged = copy.deepcopy(first)
merged.update({"points": [list(p) for p in outline], "gml_status": "new", "gml_local_id": "", "gml_version_id": "",
              "gml_start_obiekt": ""})
merged["gml_attributes"] = {"identyfikator_dzialki": PRECINCT + "810/5", "numer_dzialki": PRECINCT + "810/5",
                           "pole_ewidencyjne": hectares, "dokladnosc_reprezentacji_pola": "1",
                           "klasouzytki": [{"OFU": "R", "OZU": "R", "OZK": "VI", "powierzchnia": hectares}]}
for key in ("gml_original_points", "gml_original_attributes"):
    merged.pop(key, None)
# A new building of 6 x 6 m in the part that came from 810/3, its register
# values as a building of the sample's, without its identity and relations.
cx, cy = sum(x for x, _ in b) / len(b), sum(y for _, y in b) / len(b)
model = next(e for e in entities if e["gml_code"] == "EGBU" and e["entity_type"] == "LWPOLYLINE")
house = new_object(model)
house["points"] = [[cx - 3, cy - 3], [cx + 3, cy - 3], [cx + 3, cy + 3], [cx - 3, cy + 3], [cx - 3, cy - 3]]
house["gml_attributes"] = {k: v for k, v in house["gml_attributes"].items()
                           if not k.startswith(("dzialk", "adres", "id_budynku", "numer_kw"))}
house["gml_attributes"]["id_budynku"] = PRECINCT + "810/5.1_BUD"
labels = {"EGB_DzialkaEwidencyjna": new_label(label_of(first)), "EGB_Budynek": new_label(label_of(model))}
labels["EGB_DzialkaEwidencyjna"].update({"text_content": "810/5", "points": [[cx - 6, cy - 6]]})
labels["EGB_Budynek"].update({"points": [[cx, cy]], "text_rotation": 30.0})
entities += [merged, labels["EGB_DzialkaEwidencyjna"], house, labels["EGB_Budynek"]]
with open(os.path.join(WORK, "scalenie.json"), "w", encoding="utf-8") as out:
    json.dump(drawing, out, ensure_ascii=False)
result = json.loads(run("export-diff", "scalenie.json", EGIB, "out", "scalenie", "--registers", "EGIB",
                        *schemas, "--json").stdout)["wynik"]
check("merge: errors", result.get("bledy"), [])
same_in_one_process("merge", EGIB, "scalenie.json", "scalenie", "EGIB")
root = ET.parse(os.path.join(WORK, "out", "scalenie-EGiB.gml")).getroot()
features = [f for member in root if member.tag.endswith("featureMember") for f in member]
registered = {e["gml_local_id"] for e in entities if e["gml_local_id"]}
news = {"EGB_DzialkaEwidencyjna": [f for f in features if local(f) == "EGB_DzialkaEwidencyjna"
                                   and child(f, "idDzialki") is not None
                                   and child(f, "idDzialki").text == PRECINCT + "810/5"],
        "EGB_Budynek": [f for f in features if local(f) == "EGB_Budynek"
                        and child(f, "lokalnyId").text not in registered]}
presentations = [f for f in features if local(f) == "PrezentacjaGraficzna"]
for kind, label in labels.items():
    check("merge: %s once" % kind, len(news[kind]), 1)
    if len(news[kind]) == 1:
        # A register presentation gives its text in the label's tekst; a new
        # EGiB object without a stored justification and rotation is written
        # with the register's defaults, 1 and 0, whatever the drawn text has.
        check_presentation("merge: " + kind, news[kind][0], presentations, label, lambda p, e: child(e, "tekst"),
                           (1, 0.0))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
