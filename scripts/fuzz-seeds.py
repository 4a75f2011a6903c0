#!/usr/bin/env python3
"""Builds the seed corpus of one fuzzing harness in a folder, from the
register samples (tests/data/samples), the bundled examples (examples/) and the
small hand-written seeds kept beside each harness.  Nothing it makes is kept
in the repository: scripts/fuzz calls it at every run.

    scripts/fuzz-seeds.py TARGET OUT_DIR [--kalviron PATH]

TARGET is a target of tools/fuzz/targets.txt, which also names the folder of
its hand-written seeds.  A target with no seeds of its own made below gets
its hand-written seeds alone.  --kalviron (the host of the fuzzing build)
turns the samples into entity files for the harnesses that read entity
files, and seeds a project from the demo's register file for the document
harnesses (its columns and the records made from them); without it those
take the hand-written seeds alone.
"""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SAMPLES = os.path.join(ROOT, "tests", "data", "samples")
EXAMPLES = os.path.join(ROOT, "examples")
MAX_SEED = 48 * 1024  # below the fuzzers' -max_len

TARGETS = os.path.join(ROOT, "tools", "fuzz", "targets.txt")


def listed_targets():
    """The targets of tools/fuzz/targets.txt: name -> {field: value}."""
    targets = {}
    fields = None
    with open(TARGETS, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            if not line[0].isspace():
                fields = targets.setdefault(line.strip(), {})
                continue
            key, _, value = line.strip().partition(" ")
            value = value.strip()
            fields[key] = fields[key] + " " + value if key in fields else value
    return targets


def hand_written(target, fields):
    seeds = fields.get("seeds", "tools/fuzz/seeds/" + target)
    return os.path.join(ROOT, *seeds.split("/"))


def gml_files():
    files = []
    for folder in (SAMPLES, EXAMPLES):
        for base, _, names in os.walk(folder):
            files += [os.path.join(base, n) for n in sorted(names) if n.lower().endswith(".gml")]
    return files


def read(path):
    with open(path, "rb") as f:
        return f.read()


MEMBER = re.compile(rb"<gml:featureMember\b.*?</gml:featureMember>", re.S)


def gml_pieces(path, per_piece=(1, 2, 5), limit=60):
    """The file cut into smaller well-formed files: its header, a few
    consecutive feature members and its closing tag."""
    data = read(path)
    members = list(MEMBER.finditer(data))
    if not members:
        return [data] if len(data) <= MAX_SEED else []
    head = data[: members[0].start()]
    tail = data[members[-1].end():]
    pieces = []
    if len(data) <= MAX_SEED:
        pieces.append(data)
    for count in per_piece:
        step = max(count, len(members) // max(1, limit // len(per_piece)))
        for start in range(0, len(members), step):
            body = b"\n".join(m.group(0) for m in members[start:start + count])
            piece = head + body + tail
            if len(piece) <= MAX_SEED:
                pieces.append(piece)
    return pieces


POSLIST = re.compile(rb"<gml:posList[^>]*>([^<]+)</gml:posList>")
POS = re.compile(rb"<gml:pos[^>]*>([^<]+)</gml:pos>")


def sample_rings(limit=40):
    """Closed rings (lists of (x, y)) of the samples' surfaces."""
    rings = []
    for path in gml_files():
        for match in POSLIST.finditer(read(path)):
            numbers = match.group(1).split()
            if len(numbers) < 8 or len(numbers) % 2:
                continue
            try:
                values = [float(n) for n in numbers]
            except ValueError:
                continue
            ring = list(zip(values[0::2], values[1::2]))
            if ring[0] == ring[-1] and len(ring) >= 4 and len(ring) <= 200:
                rings.append(ring)
            if len(rings) >= limit:
                return rings
    return rings


def sample_points(limit=400):
    points = []
    for path in gml_files():
        for match in POS.finditer(read(path)):
            numbers = match.group(1).split()
            if len(numbers) >= 2:
                points.append([n.decode() for n in numbers])
            if len(points) >= limit:
                return points
    return points


def entity_files(kalviron, work):
    """The samples' entity files (kalviron entities), each cut into files of
    a few entities; those of a closed polyline first."""
    seeds = []
    if not kalviron:
        return seeds
    for path in gml_files():
        out = os.path.join(work, os.path.basename(path) + ".json")
        done = subprocess.run([kalviron, "--threads", "1", "entities", path, "--out", out],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0 or not os.path.exists(out):
            continue
        with open(out, encoding="utf-8") as f:
            document = json.load(f)
        entities = document.get("entities", [])
        for count in (1, 3, 8, 20):
            step = max(count, len(entities) // 15)
            for start in range(0, len(entities), step):
                part = dict(document, entities=entities[start:start + count])
                text = json.dumps(part, ensure_ascii=False).encode("utf-8")
                if len(text) <= MAX_SEED:
                    seeds.append(text)
    return seeds


def dxf_of(rings):
    """Small DXF drawings of the samples' rings: closed LWPOLYLINEs, a
    POLYLINE with VERTEX records, and an open line before the outline."""
    seeds = []
    for i, ring in enumerate(rings):
        pts = ring[:-1]
        lw = ["0", "SECTION", "2", "ENTITIES"]
        if i % 3 == 0:
            lw += ["0", "LINE", "8", "OPIS", "10", repr(pts[0][0]), "20", repr(pts[0][1]),
                   "11", repr(pts[1][0]), "21", repr(pts[1][1])]
        if i % 2 == 0:
            lw += ["0", "LWPOLYLINE", "8", "ZAKRES", "90", str(len(pts)), "70", "1"]
            for x, y in pts:
                lw += ["10", repr(x), "20", repr(y)]
        else:
            lw += ["0", "POLYLINE", "8", "ZAKRES", "66", "1", "70", "1"]
            for x, y in pts:
                lw += ["0", "VERTEX", "8", "ZAKRES", "10", repr(x), "20", repr(y)]
            lw += ["0", "SEQEND"]
        lw += ["0", "ENDSEC", "0", "EOF", ""]
        seeds.append("\n".join(lw).encode("ascii"))
    return seeds


def geojson_of(rings):
    seeds = []
    for i in range(0, len(rings), 4):
        features = []
        for j, ring in enumerate(rings[i:i + 4]):
            features.append({"type": "Feature",
                             "properties": {"symbol": "%dMN" % (j + 1), "nazwa": "Plan %d" % j,
                                            "rys": "http://plan.invalid/%d.png" % j,
                                            "app": "http://plan.invalid/app?id=%d" % j},
                             "geometry": {"type": "Polygon", "coordinates": [[list(p) for p in ring]]}})
            features.append({"type": "Feature", "properties": {"nazwa": "Plan %d" % j},
                             "geometry": {"type": "Point", "coordinates": list(ring[0])}})
        multi = {"type": "MultiPolygon", "coordinates": [[[list(p) for p in r]] for r in rings[i:i + 2]]}
        features.append({"type": "Feature", "properties": {"symbol": "U"}, "geometry": multi})
        seeds.append(json.dumps({"type": "FeatureCollection", "features": features}).encode("utf-8"))
    return seeds


APP_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" gml:id="FC">
"""


def planning_of(rings):
    seeds = []
    for i in range(0, len(rings), 3):
        group = rings[i:i + 3]
        pos = lambda ring: " ".join("%r %r" % p for p in ring)
        text = APP_HEAD
        text += ('<gml:featureMember><app:AktPlanowaniaPrzestrzennego gml:id="AKT-%d"><app:tytul>Plan %d'
                 '</app:tytul><app:zasiegPrzestrzenny><gml:Polygon gml:id="Z%d" srsName="EPSG:2177">'
                 '<gml:exterior><gml:LinearRing><gml:posList>%s</gml:posList></gml:LinearRing></gml:exterior>'
                 '</gml:Polygon></app:zasiegPrzestrzenny><app:rysunek xlink:href="http://plan.invalid/r.png"/>'
                 '</app:AktPlanowaniaPrzestrzennego></gml:featureMember>\n') % (i, i, i, pos(group[0]))
        for j, ring in enumerate(group):
            text += ('<gml:featureMember><app:StrefaPlanistyczna gml:id="S-%d-%d"><app:oznaczenie>%dMN'
                     '</app:oznaczenie><app:geometria><gml:Polygon gml:id="P%d-%d"><gml:exterior><gml:LinearRing>'
                     '<gml:posList>%s</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></app:geometria>'
                     '</app:StrefaPlanistyczna></gml:featureMember>\n') % (i, j, j + 1, i, j, pos(ring))
        text += "</gml:FeatureCollection>\n"
        seeds.append(text.encode("utf-8"))
    return seeds


def point_lists(points):
    seeds = []
    for i in range(0, len(points), 40):
        chunk = points[i:i + 40]
        rows = [("%d" % (i + k + 1), p[0], p[1], p[2] if len(p) > 2 else "%.2f" % (100 + k * 0.01))
                for k, p in enumerate(chunk)]
        variant = (i // 40) % 4
        if variant == 0:
            text = "\n".join("\t".join(r) for r in rows)
        elif variant == 1:
            text = "Nr X Y H\n" + "\n".join(" ".join(r) for r in rows)
        elif variant == 2:
            text = "\ufeffnumer\tx\ty\tkod\r\n" + "\r\n".join("%s\t%s\t%s\tPKT" % r[:3] for r in rows)
        else:
            text = "\n".join("P-%s  %s  %s" % r[:3] for r in rows)
        data = text.encode("utf-8")
        seeds.append(data)
        if variant == 2:
            seeds.append(text.replace("\ufeff", "").replace("PKT", "Punkt źródłowy").encode("cp1250"))
    return seeds


def templates():
    seeds = []
    for name in sorted(os.listdir(os.path.join(EXAMPLES, "validation"))):
        if not name.endswith(".json"):
            continue
        data = read(os.path.join(EXAMPLES, "validation", name))
        seeds.append(data)
        document = json.loads(data)
        for control in document.get("controls", []):
            seeds.append(json.dumps(dict(document, controls=[control]), ensure_ascii=False).encode("utf-8"))
    return seeds


# The columns the project-column harness replaces, in its order
# (tools/fuzz/project_column_fuzz.cpp): the first byte of a seed names one.
PROJECT_COLUMNS = [
    ("projekty", "gml_stan_nowy_data"), ("projekty", "gml_stan_nowy_buildings"), ("projekty", "gml_cache_json"),
    ("projekty", "gml_przed_podzialem_data"), ("projekty", "gml_przed_podzialem_punkty"),
    ("projekty", "gml_kontury_uzytkow_json"), ("projekty", "gml_kontury_klasyfikacyjne_json"),
    ("projekty", "mapowanie_punktow_json"), ("projekty", "mapowanie_dzialek_json"),
    ("projekty", "txt_wspolrzedne_json"), ("projekty", "txt_wspolrzedne_terenowe_json"), ("projekty", "zgl_obreb"),
    ("projekty", "zgl_id_obreb"), ("projekty", "_extra"),
    ("dzialki", "numer_dzialki"), ("dzialki", "identyfikator_pelny"), ("dzialki", "klasouzytki_json"),
    ("dzialki", "geometria_json"), ("dzialki", "punkty_graniczne_json"), ("dzialki", "_extra"),
    ("budynki", "identyfikator_budynku"), ("budynki", "adres_json"), ("budynki", "dzialki_ids_json"),
    ("budynki", "geometria_json"),
    ("punkty_graniczne", "id_punktu"), ("punkty_graniczne", "dzialki_powiazane_json"),
    ("punkty_graniczne", "pelne_dane_json"),
]


def demo_project(kalviron, work):
    """The project the document harnesses seed from the demo's register file
    (as they do themselves), its database open; None without a host."""
    if not kalviron:
        return None
    import sqlite3
    db = os.path.join(work, "projekt.sqlite")
    done = subprocess.run([kalviron, "--threads", "1", "project", "init", db, "--gml",
                           os.path.join(EXAMPLES, "demo", "zasob.gml"), "--subject", "809/1,809/2"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        return None
    return sqlite3.connect(db)


def json_column(connection, table, column):
    values = []
    for (text,) in connection.execute("SELECT %s FROM %s ORDER BY id" % (column, table)):
        try:
            values.append(json.loads(text) if text else None)
        except ValueError:
            pass
    return values


def as_seed(value):
    return json.dumps(value, ensure_ascii=False).encode("utf-8")


def project_column_seeds(connection):
    seeds = []
    for index, (table, column) in enumerate(PROJECT_COLUMNS):
        for (text,) in connection.execute("SELECT %s FROM %s ORDER BY id" % (column, table)):
            value = text if isinstance(text, str) else ("" if text is None else str(text))
            seed = bytes([index]) + value.encode("utf-8")
            if len(seed) <= MAX_SEED:
                seeds.append(seed)
    return seeds


def drawing_change_seeds(connection):
    """Change records of the demo project's buildings and parcels as the
    drawing editor hands them over: the outline unchanged and one vertex
    moved, and the parcels' register attributes."""
    seeds = []
    for states in json_column(connection, "projekty", "gml_stan_nowy_buildings"):
        for building in states or []:
            # The drawing's points are (easting, northing): the geodetic (Y, X).
            points = [[float(p["y"]), float(p["x"])] for p in building.get("geometria") or []
                      if isinstance(p, dict) and "x" in p and "y" in p]
            moved = [list(p) for p in points]
            if moved:
                moved[0][0] += 0.5
            attributes = {"id_budynku": building.get("id"), "powierzchnia_zabudowy": building.get("powierzchnia"),
                          "rodzaj_budynku": building.get("rodzaj_kod"),
                          "liczba_kondygnacji": building.get("kondygnacje_nadziemne")}
            for new_points in (points, moved):
                seeds.append(as_seed({"status": "modified", "local_id": building.get("gml_id"), "numer": "",
                                      "old_points": points, "new_points": new_points,
                                      "old_attributes": attributes, "new_attributes": attributes}))
    for states in json_column(connection, "projekty", "gml_stan_nowy_data"):
        for parcel in states or []:
            attributes = {"numer_dzialki": parcel.get("nr"), "identyfikator_dzialki": parcel.get("id_full"),
                          "pole_ewidencyjne": parcel.get("pole_ewidencyjne") or parcel.get("powierzchnia")}
            seeds.append(as_seed({"status": "modified", "numer": parcel.get("nr"), "old_attributes": attributes,
                                  "new_attributes": dict(attributes, pole_ewidencyjne="0.2400")}))
            seeds.append(as_seed({"status": "deleted", "numer": parcel.get("nr"), "old_attributes": attributes,
                                  "powierzchnia_nowa": 0}))
            seeds.append(as_seed([{"status": "new", "numer": parcel.get("nr") + "1", "powierzchnia_nowa": 0.1,
                                   "new_attributes": dict(attributes, pole_ewidencyjne="0.1000")}]))
    return seeds


def landuse_seeds(connection):
    seeds = []
    for uses in json_column(connection, "dzialki", "klasouzytki_json"):
        rows = [{"ofu": u.get("ofu"), "ozu": u.get("ozu"), "ozk": u.get("ozk"),
                 "powierzchnia_ha": u.get("area", u.get("powierzchnia"))}
                for u in uses or [] if isinstance(u, dict)]
        seeds.append(as_seed(rows))
        seeds.append(as_seed({"809/3": rows}))
    return seeds


def pairing_seeds(connection):
    # Within the boundary points of the first parcel, the one both commands list.
    first = connection.execute("SELECT punkty_graniczne_json FROM dzialki ORDER BY id").fetchone()
    count = len(json.loads(first[0] or "[]")) if first else 0
    matched = [{"typ": "match", "idx_baz": i, "idx_now": i} for i in range(count)]
    return [as_seed(matched), as_seed({"akceptuj": True, "wydarzenia": matched[:2]}),
            as_seed([{"typ": "deleted", "idx_baz": 0}, {"typ": "new", "idx_now": 0}] + matched[1:])]


def build(target, kalviron, work):
    if target == "document-report":
        return []
    if target in ("drawing-change", "pairing-events", "landuse-rows", "project-column"):
        connection = demo_project(kalviron, work)
        if connection is None:
            return []
        with connection:
            return {"drawing-change": drawing_change_seeds,
                    "pairing-events": pairing_seeds,
                    "landuse-rows": landuse_seeds,
                    "project-column": project_column_seeds}[target](connection)
    rings = sample_rings()
    if target == "drawing-loader":
        return [p for f in gml_files() for p in gml_pieces(f)]
    if target == "cadastral-extract":
        return [p for f in gml_files() for p in gml_pieces(f, limit=30 if "EGiB" in f else 8)]
    if target == "planning-gml":
        return planning_of(rings) + [p for f in gml_files() for p in gml_pieces(f, (1,), limit=4)]
    if target == "entity-file":
        return entity_files(kalviron, work)
    if target == "dxf-extent":
        return dxf_of(rings) + [s for s in entity_files(kalviron, work) if b'"is_closed": true' in s][:20]
    if target == "wfs-answer":
        return geojson_of(rings)
    if target == "point-list":
        return point_lists(sample_points())
    if target == "control-template":
        return templates()
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("target")
    parser.add_argument("out_dir")
    parser.add_argument("--kalviron")
    args = parser.parse_args()
    targets = listed_targets()
    if args.target not in targets:
        raise SystemExit("fuzz-seeds: unknown target " + args.target)
    os.makedirs(args.out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="kal-fuzz-seeds.") as work:
        seeds = build(args.target, args.kalviron, work)
    folder = hand_written(args.target, targets[args.target])
    if os.path.isdir(folder):
        seeds += [read(os.path.join(folder, n)) for n in sorted(os.listdir(folder))]
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(args.out_dir, name), "wb") as f:
            f.write(seed)
    print("fuzz-seeds: %s: %d seeds" % (args.target, len(set(seeds))), file=sys.stderr)


if __name__ == "__main__":
    main()
