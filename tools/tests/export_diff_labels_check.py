#!/usr/bin/env python3
"""An as-built water connection drawn over `kalviron entities` of the GESUT
sample, exported by `kalviron export-diff` in a process of its own: a new
water conduit and a new valve, each with its label drawn as the drawing
import draws the labels of the existing ones (status new, no parent link),
and a hydrant deleted.  The written file holds the new conduit and the valve
once each with their drawn labels in their presentations (text, position,
rotation, justification), the hydrant ended and nothing else; the schema
accepts it.  Read back with the standard library.

  export_diff_labels_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import copy
import json
import math
import os
import shutil
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import check, failures, run, start  # noqa: E402

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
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

for kind, label in drawn.items():
    news = [f for f in features if local(f) == kind and f not in ended]
    check("%s once" % kind, len(news), 1)
    if not news:
        continue
    gml_id = news[0].get(GML + "id")
    shown = [p for p in presentations
             if (child(p, "obiektPrzedstawiany").get(XLINK) or "").lstrip("#") == gml_id]
    check("%s: one presentation" % kind, len(shown), 1)
    if len(shown) != 1:
        continue
    presentation = shown[0]
    name = child(presentation, "name")
    check("%s: label text" % kind, None if name is None else name.text, label["text_content"])
    etykieta = child(presentation, "Etykieta")
    check("%s: a label in the presentation" % kind, etykieta is not None, True)
    if etykieta is None:
        continue
    north, east = (float(v) for v in child(etykieta, "pos").text.split())
    x, y = label["points"][0][:2]
    check("%s: label position" % kind, (round(east - x, 2), round(north - y, 2)), (0.0, 0.0))
    check("%s: justification" % kind, child(etykieta, "justyfikacja").text,
          str(label["gml_attributes"]["label_justification"]))
    angle = float(child(etykieta, "katObrotu").text)
    turn = math.radians(label["text_rotation"]) % (2 * math.pi)
    check("%s: rotation" % kind, round(min(abs(angle - turn), 2 * math.pi - abs(angle - turn)), 3), 0.0)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
