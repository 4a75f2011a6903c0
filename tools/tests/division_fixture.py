"""Writes the new state of a division survey made from the EGiB sample: the
current version of parcel 809/1 is cut into 809/3 and 809/4 across the
midpoints of two of its sides, at two new boundary points (their own point
features, `idPunktu` empty, as the sample has it), and the boundary point of
parcel 811 at POINT is moved 0.30 m in x under a new version of the point
(the same `lokalnyId`, a new `wersjaId` and a new version in its `gml:id`,
the references to it and every ring through it following).  Prints one JSON
object: the moved point's old and new coordinates and gml:ids, the two new
points, and the areas of the two new parcels.

Arguments: SOURCE.gml TARGET.gml"""

import json
import os
import re
import shutil
import sys
from decimal import Decimal

PARCEL_ID = "061304_5.0012.809/1"
POINT = ("5724146.75", "8430837.61")
SHIFT = Decimal("0.30")
VERSION = ("2024-12-02T09-15-00", "2024-12-02T09:15:00")
PAIR = r"(?<![\d.])%s(\s+)%s(?![\d.])"


def blocks(text, kind):
    return list(re.finditer(r"<egb:%s\b.*?</egb:%s>" % (kind, kind), text, re.S))


def point_features(text):
    """(x, y) text -> gml:id of every boundary point feature."""
    out = {}
    for m in blocks(text, "EGB_PunktGraniczny"):
        x, y = re.search(r"<gml:pos>\s*(\S+)\s+(\S+)\s*</gml:pos>", m.group(0)).groups()
        out[(x, y)] = re.search(r'gml:id="([^"]+)"', m.group(0)).group(1)
    return out


def move_point(text):
    found = [m for m in blocks(text, "EGB_PunktGraniczny")
             if re.search(PAIR % tuple(map(re.escape, POINT)), m.group(0))]
    assert len(found) == 1, len(found)
    block = found[0].group(0)
    old_id = re.search(r'gml:id="([^"]+)"', block).group(1)
    new_id = re.sub(r"_\d{4}-\d{2}-\d{2}T[\d-]+$", "_" + VERSION[0], old_id)
    assert new_id != old_id
    moved = re.sub(r"<egb:wersjaId>[^<]*<", "<egb:wersjaId>" + VERSION[1] + "<", block)
    moved = re.sub(r"<egb:startWersjaObiekt>[^<]*<", "<egb:startWersjaObiekt>" + VERSION[1] + "<", moved)
    text = text[:found[0].start()] + moved + text[found[0].end():]
    new_point = (str(Decimal(POINT[0]) + SHIFT), POINT[1])
    text = re.sub(PAIR % tuple(map(re.escape, POINT)), lambda m: new_point[0] + m.group(1) + new_point[1], text)
    return text.replace(old_id, new_id), {"old": list(POINT), "new": list(new_point), "old_id": old_id,
                                          "new_id": new_id}


def area(ring):
    pts = [(float(x), float(y)) for x, y in ring]
    return abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(pts, pts[1:]))) / 2.0


def midpoint(p, q):
    return ("%.2f" % ((float(p[0]) + float(q[0])) / 2), "%.2f" % ((float(p[1]) + float(q[1])) / 2))


def new_point_feature(template, number, point):
    uuid = "99999999-0000-0000-0000-00000000000%d" % number
    block = re.sub(r'gml:id="PL\.PZGiK\.1004\.EGiB_[^"]+"', 'gml:id="PL.PZGiK.1004.EGiB_%s_%s"' % (uuid, VERSION[0]),
                   template, count=1)
    block = re.sub(r"<egb:lokalnyId>[^<]*<", "<egb:lokalnyId>" + uuid + "<", block)
    for tag in ("wersjaId", "startObiekt", "startWersjaObiekt"):
        block = re.sub(r"<egb:%s>[^<]*<" % tag, "<egb:%s>%s<" % (tag, VERSION[1]), block)
    block = re.sub(r"<gml:pos>[^<]*<", "<gml:pos>%s %s<" % point, block)
    block = re.sub(r'<gml:Point gml:id="[^"]*"', '<gml:Point gml:id="ID-P90%d"' % number, block)
    block = re.sub(r"<egb:oznWMaterialeZrodlowym>[^<]*<", "<egb:oznWMaterialeZrodlowym>90%d<" % number, block)
    return "<gml:featureMember>\n        " + block + "\n    </gml:featureMember>\n    "


def divide(text):
    found = [m for m in blocks(text, "EGB_DzialkaEwidencyjna")
             if "<egb:idDzialki>" + PARCEL_ID + "</egb:idDzialki>" in m.group(0)
             and "koniecWersjaObiekt" not in m.group(0)]
    assert len(found) == 1, len(found)
    original = found[0].group(0)
    pos = re.search(r"<gml:posList[^>]*>(.*?)</gml:posList>", original, re.S)
    numbers = pos.group(1).split()
    ring = [(numbers[i], numbers[i + 1]) for i in range(0, len(numbers), 2)]
    assert len(ring) == 9 and ring[0] == ring[-1], ring
    a, b, c, d, e, f, g, h = ring[:8]
    m1, m2 = midpoint(a, b), midpoint(d, e)
    features = point_features(text)
    features[m1] = "PL.PZGiK.1004.EGiB_99999999-0000-0000-0000-000000000001_" + VERSION[0]
    features[m2] = "PL.PZGiK.1004.EGiB_99999999-0000-0000-0000-000000000002_" + VERSION[0]
    local_id = re.search(r"<egb:lokalnyId>([^<]*)</egb:lokalnyId>", original).group(1)
    polygon_id = re.search(r'<gml:Polygon gml:id="([^"]*)"', original).group(1)
    refs = re.compile(r"\s*<egb:punktGranicyDzialki\b[^>]*/>")
    pieces, areas = [], {}
    for nr, part in (("809/3", [a, m1, m2, e, f, g, h, a]), ("809/4", [m1, b, c, d, m2, m1])):
        hectares = "%.4f" % (area(part) / 10000.0)
        areas[nr] = hectares
        piece = original.replace(pos.group(1), " ".join(x + " " + y for x, y in part))
        piece = piece.replace(local_id, local_id[:-1] + nr[-1])
        piece = piece.replace(PARCEL_ID + "<", PARCEL_ID[:-1] + nr[-1] + "<")
        piece = piece.replace('gml:id="' + polygon_id + '"', 'gml:id="' + polygon_id + "-" + nr[-1] + '"')
        piece = re.sub(r'(<egb:poleEwidencyjne uom="ha">)[^<]*<', r"\g<1>" + hectares + "<", piece)
        piece = re.sub(r'(<egb:powierzchnia uom="ha">)[^<]*<', r"\g<1>" + hectares + "<", piece)
        piece = refs.sub("", piece)
        links = "".join('\n            <egb:punktGranicyDzialki xlink:type="simple" xlink:href="%s" />'
                        % features[p] for p in part[:-1])
        piece = piece.replace("<egb:lokalizacjaDzialki", links.lstrip() + "\n            <egb:lokalizacjaDzialki", 1)
        pieces.append(piece)
    text = text[:found[0].start()] + "\n        ".join(pieces) + text[found[0].end():]
    template = blocks(text, "EGB_PunktGraniczny")[0].group(0)
    last = blocks(text, "EGB_PunktGraniczny")[-1]
    at = text.index("</gml:featureMember>", last.end()) + len("</gml:featureMember>\n    ")
    added = new_point_feature(template, 1, m1) + new_point_feature(template, 2, m2)
    return text[:at] + added + text[at:], {"division_points": [list(m1), list(m2)], "areas": areas}


def build(source, target):
    """Writes TARGET from SOURCE; returns what main() prints."""
    text = open(source, encoding="utf-8").read()
    text, moved = move_point(text)
    text, division = divide(text)
    open(target, "w", encoding="utf-8").write(text)
    return {"moved": moved, **division}


def prepare(samples, work):
    """A fresh WORK holding the EGiB sample of SAMPLES as stan_bazowy.gml and
    its division as stan_nowy.gml; returns their paths and what build() returns."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    base = os.path.join(work, "stan_bazowy.gml")
    shutil.copyfile(os.path.join(samples, "dane-EGiB.gml"), base)
    new = os.path.join(work, "stan_nowy.gml")
    return base, new, build(base, new)


def main():
    print(json.dumps(build(*sys.argv[1:3])))


if __name__ == "__main__":
    main()
