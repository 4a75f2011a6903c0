#!/usr/bin/env python3
"""End to end, each command in a process of its own, alone and with -q: one
new area and one set of land-use rows for every parcel of one operat, on a
job made from the EGiB sample whose register areas differ from the
geometry and whose new-state register keeps the closed versions of the
sample (as a register writes it):

- 1058/1 gains a point close to its line (its outline's area grows by
  about 0.08 m2, past the 0.05 m2 of a changed border), its recorded area
  0.43 ha against some 0.339 ha of geometry;
- 813/1 has a vertex moved by a centimetre, 0.33 ha against 0.2985 ha;
- 1057/1 records the rows R-RVI 0.1000 on 0.32 ha (rows that do not sum);
- 812 records no rows at all.

`project init`, `document wzde-dzialki`, the land-change workbook
(`document wykaz-gruntowy`) and `export-diff` of the sample's entity file
edited alike: the list and the workbook state the same new area (the
recorded one) and the same rows for every parcel, the export writes the
same area; under -q the area warning names each parcel with both areas,
whether its border changed and the area taken, and the workbook names the
recorded rows it did not take.  With ANSWERS.json taking the geometry the
list states the geometric area and says that the other documents keep
the recorded one.

  parcel_state_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import copy
import json
import os
import re
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import egib_parcel_reading  # noqa: E402
import operat_files  # noqa: E402
import register_rows_fixture as fixture  # noqa: E402
from command_check import check, failures, run, schema_args, start_afresh, write_json, write_text  # noqa: E402

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)
SAMPLE = os.path.join(SAMPLES, "dane-EGiB.gml")
with open(SAMPLE, encoding="utf-8") as handle:
    SAMPLE_TEXT = handle.read()
REGISTER = fixture.recorded_rows(SAMPLE)

GAINS_POINT, MOVES, UNSUMMED, NO_ROWS = "1058/1", "813/1", "1057/1", "812"
PARCELS = [NO_ROWS, MOVES, UNSUMMED, GAINS_POINT]


def comma(value, decimals=4):
    return ("%.*f" % (decimals, float(value))).replace(".", ",")


# --- the job ---------------------------------------------------------------------------------------
def with_ring(text, nr, points):
    m = fixture.current_block(text, nr)
    block = re.sub(r"(<gml:posList[^>]*>).*?(</gml:posList>)",
                   lambda g: g.group(1) + " ".join(x + " " + y for x, y in points) + g.group(2), m.group(0),
                   flags=re.S)
    return text[:m.start()] + block + text[m.end():]


def longest_edge(points):
    body = [(float(x), float(y)) for x, y in points]
    edges = list(zip(body, body[1:]))
    return max(range(len(edges)), key=lambda i: (edges[i][1][0] - edges[i][0][0]) ** 2
               + (edges[i][1][1] - edges[i][0][1]) ** 2)


def gained_point(points):
    """The ring with a point put beside the middle of its longest edge, off the line by the
    distance that changes the outline's area by 0.08 m2 (rounded to the centimetre)."""
    i = longest_edge(points)
    (x0, y0), (x1, y1) = [(float(x), float(y)) for x, y in points[i:i + 2]]
    length = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
    off = max(0.01, round(2 * 0.08 / length, 2))
    nx, ny = -(y1 - y0) / length, (x1 - x0) / length
    mid = ("%.2f" % ((x0 + x1) / 2 + nx * off), "%.2f" % ((y0 + y1) / 2 + ny * off))
    return points[:i + 1] + [mid] + points[i + 1:]


def moved_vertex(points):
    """The ring with its second vertex moved by a centimetre along the first axis."""
    moved = ("%.2f" % (float(points[1][0]) + 0.01), points[1][1])
    return points[:1] + [moved] + points[2:]


text = SAMPLE_TEXT
rings = {}
for nr, edit in ((GAINS_POINT, gained_point), (MOVES, moved_vertex)):
    rings[nr] = edit(fixture.ring(fixture.current_block(text, nr).group(0)))
    text = with_ring(text, nr, rings[nr])
text = fixture.with_parcel(text, UNSUMMED, rows=[("R", "R", "VI", "0.1000")])
text = fixture.with_parcel(text, NO_ROWS, rows=[])
NEW_STATE = write_text("stan-nowy.gml", text)
RECORDED = fixture.recorded_rows(NEW_STATE)
# The fixture itself: the closed versions kept, the areas and rows as described.
check("plik stanu nowego: wersje zamkniete", text.count("koniecWersjaObiekt"), SAMPLE_TEXT.count("koniecWersjaObiekt"))
for nr in PARCELS:
    geometric = fixture.planar_area_ha(fixture.ring(fixture.current_block(text, nr).group(0)))
    check(nr + ": rejestr daleko od geometrii", abs(geometric - float(RECORDED[nr][0])) * 10000 > 10, True)
check("1057/1: wiersze nie sumuja sie", RECORDED[UNSUMMED][1], [("R-RVI", "0.1000")])
check("812: bez wierszy", RECORDED[NO_ROWS][1], [])

def border_change_m2(nr):
    """The area of the symmetric difference of the parcel's outlines in the sample and in the new
    state, by an own reading with GEOS."""
    geos = egib_parcel_reading.Geos()
    a, b = [geos.polygon([(float(x), float(y)) for x, y in fixture.ring(fixture.current_block(t, nr).group(0))])
            for t in (SAMPLE_TEXT, text)]
    return geos.area(a) + geos.area(b) - 2 * geos.area(geos.intersection(a, b))


CHANGED = {nr for nr in PARCELS if border_change_m2(nr) > 0.05}
check("1058/1: obrys zmieniony ponad 0.05 m2, ponizej 1 m2", 0.05 < border_change_m2(GAINS_POINT) < 1.0, True)
check("813/1: obrys przesuniety", border_change_m2(MOVES) > 0.0, True)

db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", SAMPLE, "--stan-nowy", NEW_STATE,
    "--mapping", write_json("mapowanie.json", {nr: [nr] for nr in PARCELS}), "--subject", ",".join(PARCELS))
with sqlite3.connect(db) as connection:
    IDS = [str(connection.execute("SELECT id FROM dzialki WHERE numer_dzialki = ?", (nr,)).fetchone()[0])
           for nr in PARCELS]


# --- the documents, each run alone and with -q ------------------------------------------------------------
def change_list(quiet, *extra, name="wykaz"):
    out = os.path.join(WORK, name + ("-q" if quiet else "") + ".docx")
    proc = run(*(["-q"] if quiet else []), "document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(IDS),
               *extra, "--out", out)
    blocks = operat_files.change_list_blocks(out)
    return {b[2]: (b[3], b[4]) for b in blocks.values()}, {nr: (b[0], b[1]) for nr, b in blocks.items()}, proc


def workbook(quiet):
    folder = os.path.join(WORK, "skoroszyt" + ("-q" if quiet else ""))
    proc = run(*(["-q"] if quiet else []), "document", "wykaz-gruntowy", "--project", db, "--out-dir", folder)
    old, new = operat_files.workbook_sides(proc.stdout.split()[0])
    return ({nr: (area, rows) for nr, area, rows in new}, {nr: (area, rows) for nr, area, rows in old}, proc)


AREA_WARNING = re.compile(r"^Działka (\S+): granica (bez zmian|zmieniona względem działki bazowej), a powierzchnia "
                          r"rejestrowa (\d+\.\d{4}) ha różni się od powierzchni z geometrii (\d+\.\d{4}) ha "
                          r"\([+-]\d+\.\d m²\); przyjęto powierzchnię (rejestrową|z geometrii)\.(.*)$")


def area_warnings(stderr):
    """{nr: (border, register, geometry, taken, rest)} of the area warnings of standard error."""
    out = {}
    for line in stderr.splitlines():
        m = AREA_WARNING.match(line)
        if m:
            out[m.group(1)] = m.groups()[1:]
    return out


def rows_value(rows):
    """The rows as (label, hectares), in label order: the workbook keeps the overlay's order, the
    list the order of its land uses."""
    return sorted((label, float(area.replace(",", "."))) for label, area in rows)


runs = {}
for quiet in (False, True):
    listed, listed_old, list_proc = change_list(quiet)
    booked, booked_old, book_proc = workbook(quiet)
    runs[quiet] = (listed, booked)
    mode = "-q" if quiet else "bez -q"
    for nr in PARCELS:
        what = "%s %s" % (mode, nr)
        # The new area: the recorded one in both, whatever the outline.
        check(what + ": wykaz zmian, pole", listed.get(nr, (None,))[0], comma(RECORDED[nr][0]))
        check(what + ": skoroszyt, pole", booked.get(nr, (None,))[0], comma(RECORDED[nr][0]))
        check(what + ": te same klasouzytki", rows_value(listed.get(nr, (0, []))[1]),
              rows_value(booked.get(nr, (0, []))[1]))
        rows = rows_value(listed.get(nr, (0, []))[1])
        check(what + ": wiersze sumuja sie do pola", round(sum(a for _, a in rows), 4), float(RECORDED[nr][0]))
        for proc, doc in ((list_proc, "wykaz zmian"), (book_proc, "skoroszyt")):
            told = area_warnings(proc.stderr).get(nr)
            check(what + ": " + doc + ", ostrzezenie o powierzchni",
                  told and told[:2] + (told[3],),
                  ("zmieniona względem działki bazowej" if nr in CHANGED else "bez zmian",
                   "%.4f" % float(RECORDED[nr][0]), "rejestrową"))
            if told and nr in CHANGED:
                check(what + ": " + doc + ", srodek zaradczy", "recalculate_area_egib_parcel_keys" in told[4], True)
        # The old state: one in both documents (the workbook of a file that keeps the history too).
        check(what + ": stan dotychczasowy, te same klasouzytki", rows_value(listed_old.get(nr, (0, []))[1]),
              rows_value(booked_old.get(nr, (0, []))[1]))
    # The land-use dialog no ANSWERS.json item reaches: accepted in the user's place, said so.
    for nr in PARCELS:
        check("%s %s: okno klasouzytkow przyjete bez odpowiedzi" % (mode, nr),
              len(re.findall(r"^Działka %s( \([^)]*\))?: okno klasoużytków przyjęte bez zmian \(brak pozycji w "
                             r"--answers\)$" % re.escape(nr), list_proc.stderr, re.M)), 1)
    # The recorded rows that do not sum, named by the workbook as by the list.
    for proc, doc in ((list_proc, "wykaz zmian"), (book_proc, "skoroszyt")):
        check("%s %s: klasouzytki 1057/1 nie z opisu" % (mode, doc),
              bool(re.search(r"Działka 1057/1: klasoużytki stanu nowego z nałożenia konturów \(.+; klasoużytki "
                             r"opisu działki w GML: R-RVI 0,1000 ha, nie sumują się", proc.stderr)), True)
check("te same wiersze bez -q i z -q", runs[False], runs[True])

# --- the export of the drawing edited alike -------------------------------------------------------------
run("entities", SAMPLE, "--out", "egib.json")
with open(os.path.join(WORK, "egib.json"), encoding="utf-8") as handle:
    drawing = json.load(handle)
for entity in drawing["entities"]:
    number = (entity.get("gml_attributes") or {}).get("identyfikator_dzialki", "")
    nr = number[len(fixture.PREFIX):] if number.startswith(fixture.PREFIX) else None
    if entity["gml_code"] == "EGDE" and entity["entity_type"] == "LWPOLYLINE" and nr in rings:
        entity["points"] = [[float(y), float(x)] for x, y in rings[nr]]
        entity["gml_status"] = "modified"
# The gained point drawn as a new boundary point, after the sample's first one, with no register identity.
template = next(e for e in drawing["entities"] if e["gml_code"] == "EGPG" and e["entity_type"] == "CIRCLE")
original = fixture.ring(fixture.current_block(SAMPLE_TEXT, GAINS_POINT).group(0))
added = next(p for p in rings[GAINS_POINT] if p not in original)
point = copy.deepcopy(template)
point.update({"points": [[float(added[1]), float(added[0])] + list(template["points"][0][2:])], "gml_status": "new",
              "gml_local_id": "", "gml_version_id": "", "gml_start_obiekt": ""})
point["gml_attributes"] = {k: v for k, v in template["gml_attributes"].items() if not k.startswith("_")}
point["gml_attributes"]["id_punktu"] = fixture.PREFIX + "902"
for key in ("gml_original_points", "gml_original_attributes"):
    point.pop(key, None)
drawing["entities"].append(point)
write_json("rysunek.json", drawing)
# The neighbour that shares the gained point's line is confirmed for its new version, as the
# surveyor confirms it in the window of choices; no area is recalculated.
offered = json.loads(run("choices", "rysunek.json", "--json").stdout)
confirmed = [row["key"] for row in offered["znajdz_dzialki_egib_do_wyboru"]]
os.makedirs(os.path.join(WORK, "eksport"))
export = run("export-diff", "rysunek.json", SAMPLE, "eksport", "eksport", "--registers", "EGIB",
             *schema_args(SCHEMAS), "--choices", write_json("wybory.json", {"force_egib_parcel_keys": confirmed}))
exported = dict(REGISTER)
exported.update(fixture.recorded_rows(os.path.join(WORK, "eksport", "eksport-EGiB.gml")))
for nr in PARCELS:
    check("eksport %s: pole jak w dokumentach" % nr, comma(exported[nr][0]), runs[True][0][nr][0])

# --- the geometric area taken for the list --------------------------------------------------------------
answers = write_json("odpowiedzi.json", {"powierzchnia": [{"przycisk": "geometria", "wszystkie": True}]})
listed, _, proc = change_list(True, "--answers", answers, name="geometria")
told = area_warnings(proc.stderr)
for nr in PARCELS:
    check("geometria %s: przyjeta" % nr, told.get(nr, (None,) * 4)[3], "z geometrii")
    if nr in told:
        check("geometria %s: pole z ostrzezenia" % nr, listed.get(nr, (None,))[0], comma(told[nr][2]))
        check("geometria %s: inne dokumenty przy rejestrowej" % nr,
              "wykaz zmian gruntowych i eksport różnicowy zostają przy powierzchni rejestrowej" in told[nr][4], True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
