"""The jobs the land-use row checks make from the EGiB sample's text, each
a new-state register written by hand:

- `boundary_register`: the boundary between neighbours 812 and 813/1
  re-established (two of its points moved, one inserted off the line, one
  removed, as `edited_ring` does to a ring), each parcel recording its new
  area and its rows R-RVI of that area, its older versions dropped;
- `house_register`: a new house on 1057/1, its entry recording the rows the
  surveyor typed (`TYPED`, one of them "B"), its older versions dropped;
- `with_parcel` and `without_history`, the edits they are made of.

The register texts are edited with regular expressions, so that all else
stays as the sample writes it."""
import re
import xml.etree.ElementTree as ET

import division_fixture

PARCEL = r"<egb:EGB_DzialkaEwidencyjna\b.*?</egb:EGB_DzialkaEwidencyjna>"
ROWS = r"<egb:klasouzytek>.*?</egb:klasouzytek>\s*"
PAIR = division_fixture.PAIR
PREFIX = "061304_5.0012."
MEMBER = r"<gml:featureMember>\s*(%s)\s*</gml:featureMember>\s*"

# The boundary job.  The two parcels share the run 5724023.62 ... 5724141.28 of
# their outlines; the two points within it and its end on the outer edge are
# theirs alone.
BOUNDARY = ("812", "813/1")
START = ("5724023.62", "8430855.97")
MOVED = {
    # Half a metre across the line.
    ("5724054.71", "8430859.28"): ("5724055.21", "8430859.78"),
    # A metre along the outer edge, which runs straight through it.
    ("5724141.28", "8430864.11"): ("5724141.09", "8430865.11"),
}
REMOVED = ("5724064.64", "8430857.61")
# Between START and the first moved point, 0.80 m off the line between them; its idPunktu.
INSERTED = ("%.2f" % ((5724023.62 + 5724055.21) / 2), "%.2f" % ((8430855.97 + 8430859.78) / 2 - 0.80))
INSERTED_ID = PREFIX + "901"
FIRST_MOVED = next(iter(MOVED))

# The house job: the rows the surveyor typed for 1057/1 (0.32 ha).
HOUSE = "1057/1"
TYPED = [("R", "R", "VI", "0.2715"), ("B", "R", "VI", "0.0485")]


def current_block(text, nr):
    """The span of the current version of parcel `nr`."""
    found = [m for m in re.finditer(PARCEL, text, re.S)
             if "<egb:idDzialki>%s%s<" % (PREFIX, nr) in m.group(0) and "koniecWersjaObiekt" not in m.group(0)]
    assert len(found) == 1, (nr, len(found))
    return found[0]


def ring(block):
    values = re.search(r"<gml:posList[^>]*>(.*?)</gml:posList>", block, re.S).group(1).split()
    return list(zip(values[0::2], values[1::2]))


def planar_area_ha(points):
    pts = [(float(x), float(y)) for x, y in points]
    return abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(pts, pts[1:]))) / 2.0 / 10000.0


def row_xml(ofu, ozu, ozk, area):
    return ("<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>%s</egb:OFU><egb:OZU>%s</egb:OZU><egb:OZK>%s</egb:OZK>"
            "<egb:powierzchnia uom=\"ha\">%s</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>"
            % (ofu, ozu, ozk, area))


def with_parcel(text, nr, rows=None, area=None):
    """The register with parcel `nr`'s rows (a list of tuples, [] for none) and area replaced."""
    m = current_block(text, nr)
    block = m.group(0)
    if rows is not None:
        block = re.sub(ROWS, "", block, flags=re.S)
        block = block.replace("<egb:JRG2", "".join(row_xml(*r) for r in rows) + "<egb:JRG2", 1)
    if area is not None:
        block = re.sub(r"(<egb:poleEwidencyjne[^>]*>)[^<]*<", r"\g<1>%s<" % area, block)
    return text[:m.start()] + block + text[m.end():]


def without_history(text, nr):
    """The register without the ended versions of parcel `nr` (a new state that keeps no history)."""
    return re.sub(MEMBER % PARCEL, lambda m: "" if "koniecWersjaObiekt" in m.group(1)
                  and "<egb:idDzialki>%s%s<" % (PREFIX, nr) in m.group(1) else m.group(0), text, flags=re.S)


def edited_ring(points):
    """A closed ring of (x, y) texts with the boundary job's edits: the moved points
    moved, the removed one left out, the inserted one put between START and the
    first moved point wherever the ring runs from one to the other."""
    body = points[:-1]
    out = []
    for p, q in zip(body, body[1:] + body[:1]):
        if p != REMOVED:
            out.append(MOVED.get(p, p))
        if {p, q} == {START, FIRST_MOVED}:
            out.append(INSERTED)
    return out + out[:1]


def _point_id(text, point):
    found = [m.group(0) for m in re.finditer(r"<egb:EGB_PunktGraniczny\b.*?</egb:EGB_PunktGraniczny>", text, re.S)
             if re.search(r"<gml:pos>\s*%s\s+%s\s*</gml:pos>" % tuple(map(re.escape, point)), m.group(0))]
    assert len(found) == 1, (point, len(found))
    return re.search(r'gml:id="([^"]+)"', found[0]).group(1)


def boundary_register(text):
    """The new state of the boundary job: (register text, {nr: new area "%.4f"})."""
    for nr in BOUNDARY:
        text = without_history(text, nr)
    for point in list(MOVED) + [REMOVED, START]:
        # The fixture itself: each point a vertex of both parcels and of no other.
        owners = [nr for nr in BOUNDARY if point in ring(current_block(text, nr).group(0))]
        others = [m for m in re.finditer(PARCEL, text, re.S) if "koniecWersjaObiekt" not in m.group(0)
                  and not any("<egb:idDzialki>%s%s<" % (PREFIX, nr) in m.group(0) for nr in BOUNDARY)
                  and point in ring(m.group(0))]
        assert owners == list(BOUNDARY) and (point == START or not others), (point, owners, len(others))
    # The removed point goes with its presentation and the references to it; the
    # inserted one is a point of its own, referenced by both parcels.
    removed_id = _point_id(text, REMOVED)
    template = re.search(r"<egb:EGB_PunktGraniczny\b.*?</egb:EGB_PunktGraniczny>", text, re.S).group(0)
    added = division_fixture.new_point_feature(template, 1, INSERTED)
    added = re.sub(r"<egb:idPunktu>[^<]*<", "<egb:idPunktu>%s<" % INSERTED_ID, added)
    added_id = re.search(r'gml:id="([^"]+)"', added).group(1)
    text = re.sub(r"<gml:featureMember>\s*<egb:(\w+)\b(?:(?!</gml:featureMember>).)*?</egb:\1>\s*"
                  r"</gml:featureMember>\s*",
                  lambda m: "" if re.search(r'(gml:id|obiektPrzedstawiany\s+xlink:href)="%s"' % removed_id,
                                            m.group(0)) else m.group(0),
                  text, flags=re.S)
    new_areas = {}
    for nr in BOUNDARY:
        m = current_block(text, nr)
        block = m.group(0)
        points = edited_ring(ring(block))
        block = re.sub(r"(<gml:posList[^>]*>).*?(</gml:posList>)",
                       lambda g: g.group(1) + " ".join(x + " " + y for x, y in points) + g.group(2), block,
                       flags=re.S)
        block = re.sub(r"\s*<egb:punktGranicyDzialki\b[^>]*%s[^>]*/>" % re.escape(removed_id), "", block)
        block = block.replace("<egb:lokalizacjaDzialki",
                              '<egb:punktGranicyDzialki xlink:type="simple" xlink:href="%s" />\n            '
                              '<egb:lokalizacjaDzialki' % added_id, 1)
        text = text[:m.start()] + block + text[m.end():]
        new_areas[nr] = "%.4f" % planar_area_ha(points)
        text = with_parcel(text, nr, rows=[("R", "R", "VI", new_areas[nr])], area=new_areas[nr])
    # The moved points move wherever the register draws them (their point features, the contours).
    for old, new in MOVED.items():
        text = re.sub(PAIR % tuple(map(re.escape, old)), lambda m: new[0] + m.group(1) + new[1], text)
    last = list(re.finditer(r"</gml:featureMember>\s*", text))[-1]
    return text[:last.end()] + added + text[last.end():], new_areas


def house_register(text):
    """The new state of the house job: 1057/1 recording TYPED, without its older versions."""
    return without_history(with_parcel(text, HOUSE, rows=TYPED), HOUSE)


def label(ofu, ozu, ozk):
    """A land-use row's label as the documents print it: "R-RVI", "B"."""
    return "%s-%s%s" % (ofu, ozu, ozk) if ozk else ofu


def recorded_rows(path):
    """{nr: (area text, [(label, area text)])}: the area and the land-use rows the
    current version of each parcel entry of the register file at `path` records,
    in its order, read with ElementTree."""
    ns = {"egb": "ewidencjaGruntowIBudynkow:1.0"}
    out = {}
    for element in ET.parse(path).getroot().iter("{%s}EGB_DzialkaEwidencyjna" % ns["egb"]):
        if element.find("egb:koniecWersjaObiekt", ns) is not None:
            continue
        rows = [(label(*[(row.findtext("egb:" + tag, namespaces=ns) or "").strip() for tag in ("OFU", "OZU", "OZK")]),
                 row.findtext("egb:powierzchnia", namespaces=ns).strip())
                for row in element.iter("{%s}EGB_Klasouzytek" % ns["egb"])]
        nr = element.findtext("egb:idDzialki", namespaces=ns).strip().rsplit(".", 1)[-1]
        out[nr] = (element.findtext("egb:poleEwidencyjne", namespaces=ns).strip(), rows)
    return out
