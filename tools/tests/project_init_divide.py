"""Writes a copy of the EGiB sample in which the current version of parcel
811 (a quadrilateral) is cut by hand into 811/1 and 811/2 across the
midpoints of its two long sides.  In a county file of several precincts
(bench/register_county.py) PRECINCT chooses the precinct whose 811 is cut.

Arguments: SOURCE.gml TARGET.gml [PRECINCT, default 0012]"""

import re
import sys

source, target = sys.argv[1:3]
precinct = sys.argv[3] if len(sys.argv) > 3 else "0012"
parcel_id = "061304_5." + precinct + ".811"
text = open(source, encoding="utf-8").read()
blocks = [m for m in re.finditer(r"<egb:EGB_DzialkaEwidencyjna\b.*?</egb:EGB_DzialkaEwidencyjna>", text, re.S)
          if "<egb:idDzialki>" + parcel_id + "</egb:idDzialki>" in m.group(0)
          and "koniecWersjaObiekt" not in m.group(0)]
assert len(blocks) == 1, len(blocks)
block = blocks[0]
original = block.group(0)
local_id = re.search(r"<egb:lokalnyId>([^<]*)</egb:lokalnyId>", original).group(1)
polygon_id = re.search(r'<gml:Polygon gml:id="([^"]*)"', original).group(1)
pos = re.search(r"<gml:posList[^>]*>(.*?)</gml:posList>", original, re.S)
numbers = pos.group(1).split()
ring = [(numbers[i], numbers[i + 1]) for i in range(0, len(numbers), 2)]
assert len(ring) == 5 and ring[0] == ring[-1], ring
a, b, c, d = ring[:4]


def midpoint(p, q):
    return ("%.2f" % ((float(p[0]) + float(q[0])) / 2), "%.2f" % ((float(p[1]) + float(q[1])) / 2))


m1, m2 = midpoint(b, c), midpoint(d, a)
halves = {"1": [a, b, m1, m2, a], "2": [m2, m1, c, d, m2]}
parts = []
for suffix, half in halves.items():
    part = original.replace(pos.group(1), " ".join(x + " " + y for x, y in half))
    part = part.replace(local_id, local_id[:-1] + suffix)
    part = part.replace(parcel_id + "<", parcel_id + "/" + suffix + "<")
    part = part.replace('gml:id="' + polygon_id + '"', 'gml:id="' + polygon_id + "-" + suffix + '"')
    part = part.replace(">0.3704<", ">0.1852<")
    parts.append(part)
open(target, "w", encoding="utf-8").write(text[:block.start()] + "\n        ".join(parts) + text[block.end():])
