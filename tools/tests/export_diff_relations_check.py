#!/usr/bin/env python3
"""The parcels a building stands on, as `kalviron export-diff` writes them
from `kalviron entities` of the EGiB sample, read back with the standard
library and resolved by hand against the written file and the register:

- 809/1 divided along its diagonal into two new parcels, so that the
  register's building on it stands on both: the building's new version names
  each new parcel in a `dzialkaZabudowana` of its own, in the order of the
  overlap (largest first), instead of the one element the register had;
- the same division in a register where that building names 809/1 and 809/2
  in two elements: the element of 809/2 stays as it was, the one of 809/1
  becomes two;
- the building whose register element joins three references by "|", moved
  0.30 m: no parcel is named twice, each reference of the file is one
  parcel of the file or of the register, and only that element joins.

  export_diff_relations_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import copy
import json
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import EGB, GML, XLINK_HREF as HREF, check, failures, run, schema_args, start_afresh  # noqa: E402

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)

SAMPLE = os.path.join(SAMPLES, "dane-EGiB.gml")
PRECINCT = "061304_5.0012."
SCHEMA_ARGS = schema_args(SCHEMAS)
# The building on 809/1 and the two corners of 809/1 whose diagonal crosses it.
DIVIDED_BUILDING = "32300857-2778-7112-2508-647874614833"
DIAGONAL = ((8430709.42, 5724059.65), (8430745.38, 5724097.01))
# The building whose register element joins three references.
JOINED_BUILDING = "32401607-0372-2076-4637-685724381107"


def features(path):
    root = ET.parse(path).getroot()
    return [f for member in root if member.tag == GML + "featureMember" for f in member]


def text_of(feature, name):
    found = feature.find(".//" + EGB + name)
    return found.text if found is not None else None


def current(feature):
    return feature.find(".//" + EGB + "koniecWersjaObiekt") is None


def parcel_ids(path):
    """The gml:id of every parcel version of a file."""
    return {f.get(GML + "id") for f in features(path) if f.tag == EGB + "EGB_DzialkaEwidencyjna"}


def built_on(path, local_id):
    """The xlink:href of each dzialkaZabudowana of the current version of the building, in order."""
    found = [f for f in features(path)
             if f.tag == EGB + "EGB_Budynek" and text_of(f, "lokalnyId") == local_id and current(f)]
    check("%s: one current version of building %s" % (path, local_id), len(found), 1)
    return [e.get(HREF) for e in found[0].findall(EGB + "dzialkaZabudowana")] if found else []


def ring(ent):
    points = [tuple(p[:2]) for p in ent["points"]]
    return points[:-1] if points[0] == points[-1] else points


def area(points):
    closed = list(points) + [points[0]]
    return abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(closed, closed[1:]))) / 2


def half_plane_area(points, a, b, side):
    """The area of POINTS on one side of the line A-B (side 1 or -1), clipped by hand."""
    def at(p):
        return side * ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]))
    kept = []
    for p, q in zip(points, points[1:] + points[:1]):
        if at(p) >= 0:
            kept.append(p)
        if (at(p) >= 0) != (at(q) >= 0):
            t = at(p) / (at(p) - at(q))
            kept.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
    return area(kept) if len(kept) >= 3 else 0.0


def entities_of(source, name):
    run("entities", source, "--out", name + ".json")
    return json.load(open(os.path.join(WORK, name + ".json"), encoding="utf-8"))


def find(entities, code, **fields):
    return [e for e in entities if e["gml_code"] == code and e["entity_type"] in ("LWPOLYLINE", "CIRCLE")
            and all(e["gml_attributes"].get(k) == v for k, v in fields.items() if k != "local_id")
            and ("local_id" not in fields or e["gml_local_id"] == fields["local_id"])]


def divide(drawing):
    """809/1 ended and drawn again as the two parcels on either side of DIAGONAL
    (every corner a register point); gives the two new rings by number."""
    entities = drawing["entities"]
    parcel = find(entities, "EGDE", identyfikator_dzialki=PRECINCT + "809/1")[0]
    outline = ring(parcel)
    i, j = sorted(outline.index(p) for p in DIAGONAL)
    parts = {"809/3": outline[i:j + 1], "809/4": outline[j:] + outline[:i + 1]}
    check("division: the parts make the parcel", round(sum(area(p) for p in parts.values()), 2),
          round(area(outline), 2))
    parcel["gml_status"] = "deleted"
    for number, points in parts.items():
        hectares = "%.4f" % (area(points) / 10000)
        piece = copy.deepcopy(parcel)
        piece.update({"points": [list(p) for p in points + points[:1]], "gml_status": "new", "gml_local_id": "",
                      "gml_version_id": "", "gml_start_obiekt": ""})
        piece["gml_attributes"] = {"identyfikator_dzialki": PRECINCT + number, "numer_dzialki": PRECINCT + number,
                                   "pole_ewidencyjne": hectares, "dokladnosc_reprezentacji_pola": "1",
                                   "klasouzytki": [{"OFU": "R", "powierzchnia": hectares}]}
        for key in ("gml_original_points", "gml_original_attributes"):
            piece.pop(key, None)
        entities.append(piece)
    return parts


def export(name, drawing, source):
    """export-diff of DRAWING against SOURCE; the written EGiB file."""
    with open(os.path.join(WORK, name + ".json"), "w", encoding="utf-8") as out:
        json.dump(drawing, out, ensure_ascii=False)
    os.makedirs(os.path.join(WORK, "out-" + name))
    result = json.loads(run("export-diff", name + ".json", source, "out-" + name, name, "--registers", "EGIB",
                            *SCHEMA_ARGS, "--json").stdout)["wynik"]
    check("%s: errors" % name, result.get("bledy"), [])
    return os.path.join(WORK, "out-" + name, name + "-EGiB.gml")


def new_parcel_id(path, number):
    found = [f.get(GML + "id") for f in features(path) if f.tag == EGB + "EGB_DzialkaEwidencyjna"
             and text_of(f, "idDzialki") == PRECINCT + number]
    check("%s: parcel %s once" % (path, number), len(found), 1)
    return found[0] if found else None


def local_id(href):
    """The lokalnyId of a register reference "<przestrzen>_<lokalnyId>_<wersja>", read by hand."""
    parts = href.lstrip("#").split("_")
    return parts[-2] if len(parts) >= 3 else parts[0]


def parcel_objects(path):
    """The lokalnyId of every parcel of a file, whatever its version."""
    return {text_of(f, "lokalnyId") for f in features(path) if f.tag == EGB + "EGB_DzialkaEwidencyjna"}


def resolves(what, hrefs, written, register, joined_ok=()):
    """Each reference one parcel of the written file or of the register (by its
    lokalnyId, whatever version it names); only those in JOINED_OK may join
    references by "|", and no parcel is named twice."""
    targets = parcel_objects(written) | parcel_objects(register)
    named = []
    for href in hrefs:
        if "|" in href and href not in joined_ok:
            failures.append("%s: %r joins references" % (what, href))
        for part in href.split("|") if href in joined_ok else [href]:
            if local_id(part) not in targets:
                failures.append("%s: %r names no parcel of the file or the register" % (what, part))
            named.append(local_id(part))
    check("%s: each parcel once" % what, len(named), len(set(named)))


def overlap_order(drawing, parts):
    """The new parcel numbers by the building's overlap with them, largest first."""
    building = ring(find(drawing["entities"], "EGBU", local_id=DIVIDED_BUILDING)[0])
    a, b = DIAGONAL
    by_side = {}
    for number, points in parts.items():
        inside = (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))
        side = 1 if (b[0] - a[0]) * (inside[1] - a[1]) - (b[1] - a[1]) * (inside[0] - a[0]) > 0 else -1
        by_side[number] = half_plane_area(building, a, b, side)
    check("division: the building stands on both parts", min(by_side.values()) > 1.0, True)
    return sorted(by_side, key=lambda n: -by_side[n])


# --- 809/1 divided under its building ----------------------------------------------------------
drawing = entities_of(SAMPLE, "egib")
parts = divide(drawing)
order = overlap_order(drawing, parts)
written = export("podzial", drawing, SAMPLE)
hrefs = built_on(written, DIVIDED_BUILDING)
check("division: the building names each new parcel in its own element", [h.lstrip("#") for h in hrefs],
      [new_parcel_id(written, n) for n in order])
resolves("division", hrefs, written, SAMPLE)

# --- the same with the building naming 809/1 and 809/2 in two elements -------------------------
sample = open(SAMPLE, encoding="utf-8").read()
by_id = {f.get(GML + "id"): f for f in features(SAMPLE)}
neighbour = next(i for i, f in by_id.items() if f.tag == EGB + "EGB_DzialkaEwidencyjna" and current(f)
                 and text_of(f, "idDzialki") == PRECINCT + "809/2")
start_at = sample.index("<egb:lokalnyId>%s</egb:lokalnyId>" % DIVIDED_BUILDING)
element = sample.index("<egb:dzialkaZabudowana", sample.rindex("<gml:featureMember>", 0, start_at))
end = sample.index("/>", element) + 2
two = sample[:end] + '\n      <egb:dzialkaZabudowana xlink:type="simple" xlink:href="%s" />' % neighbour + sample[end:]
TWO = os.path.join(WORK, "dwa-elementy.gml")
open(TWO, "w", encoding="utf-8").write(two)
check("two elements: the register holds them", len(built_on(TWO, DIVIDED_BUILDING)), 2)
drawing = entities_of(TWO, "dwa")
parts = divide(drawing)
written = export("dwa", drawing, TWO)
hrefs = built_on(written, DIVIDED_BUILDING)
check("two elements: the neighbour's element kept, the divided one's made two", [h.lstrip("#") for h in hrefs],
      [new_parcel_id(written, n) for n in overlap_order(drawing, parts)] + [neighbour])
resolves("two elements", hrefs, written, TWO)

# --- the building of the three joined references, moved 0.30 m ---------------------------------
source_hrefs = built_on(SAMPLE, JOINED_BUILDING)
check("joined: the register joins three references in one element",
      [len(h.split("|")) for h in source_hrefs], [3])
drawing = entities_of(SAMPLE, "egib-przesuniety")
building = find(drawing["entities"], "EGBU", local_id=JOINED_BUILDING)[0]
building["points"] = [[p[0] + 0.30] + list(p[1:]) for p in building["points"]]
building["gml_status"] = "modified"
written = export("przesuniety", drawing, SAMPLE)
hrefs = built_on(written, JOINED_BUILDING)
check("joined: some parcel named", bool(hrefs), True)
resolves("joined", hrefs, written, SAMPLE, joined_ok=[h for h in hrefs if "|" in h][:1])
check("joined: at most the register's element joins", sum("|" in h for h in hrefs) <= 1, True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("export-diff relations: OK")
