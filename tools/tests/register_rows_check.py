#!/usr/bin/env python3
"""End to end: the land-use rows every document of one operat states, on
three small jobs made from the EGiB sample, each run command by command:

- a boundary re-established between neighbours 812 and 813/1 (two of its
  points moved, one inserted off the line, one removed:
  tools/tests/register_rows_fixture.py), the new-state register recording
  each parcel's new area and its rows R-RVI of that area: `wzde-dzialki`
  gives the register's old rows (R-RVI 1, its own area, not fitted to the
  parcel) and the new-state register's rows and areas; the land-change
  workbook of the same project, made without --przed-podzialem, states the
  same;
- a new house on 1057/1, its new-state entry recording the rows the
  surveyor typed (R-RVI 0.2715, B-RVI 0.0485 for 0.32 ha): `project init`
  stores them, `wzde-dzialki` and the workbook give them as the new state,
  the workbook's old rows stay the register's R-RVI 1 with its warning;
- an untouched 1058/1 whose register entry records no rows, in a project
  whose new state is its base file: both sides of `wzde-dzialki` are cut
  from the contours by one rule, so they show the same rows, those of an
  own reading of the contours (tools/tests/egib_parcel_reading.py).

The documents are read with the standard library (tools/tests/operat_files.py).

  register_rows_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import egib_parcel_reading  # noqa: E402
import register_rows_fixture  # noqa: E402
from operat_files import change_list_blocks as docx_blocks, workbook_sides  # noqa: E402

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
from command_check import check, failures, run, start, write_json, write_text  # noqa: E402
start(KALVIRON, WORK)

PREFIX = register_rows_fixture.PREFIX
current_block = register_rows_fixture.current_block
with_parcel = register_rows_fixture.with_parcel


def old_area_text(text, decimals_of):
    """An area as the parcel change list prints the old side: with four decimals where the
    register writes more than two, else with two."""
    written = decimals_of.split(".")[1] if "." in decimals_of else ""
    return area_text(text, 4 if len(written) > 2 else 2)


def largest_remainder(texts, decimals):
    """The areas (texts) rounded to `decimals` together: each cut down to the step, the steps their
    sum rounds to (an exact half to even) beyond those given one each to the largest remainders, a
    tie to the earlier area."""
    from decimal import Decimal, ROUND_FLOOR, ROUND_HALF_EVEN
    step = Decimal(1).scaleb(-decimals)
    values = [Decimal(t) for t in texts]
    floors = [v.quantize(step, rounding=ROUND_FLOOR) for v in values]
    left = int((sum(values).quantize(step, rounding=ROUND_HALF_EVEN) - sum(floors)) / step)
    for i in sorted(range(len(values)), key=lambda i: -(values[i] - floors[i]))[:left]:
        floors[i] += step
    return floors


def area_text(value, decimals=4):
    return ("%.*f" % (decimals, float(value))).replace(".", ",")


def answers():
    # The register's area for every parcel: the rows, not the area question, are tested here.
    return write_json("odpowiedzi.json", {"powierzchnia": [{"przycisk": "rejestr", "wszystkie": True}]})


CLASSIFIED = {"r", "s", "lzr", "br", "wsr", "ps", "ls", "lz", "ł"}


def contour_rows(path, nr):
    """[(label, area ha)] of parcel `nr` by an own reading of the file's contours: the parcel cut by
    each land-use contour, a piece of a land use that carries soil classes cut again by each
    soil-class contour, one that carries none kept whole; the pieces summed per label, scaled to
    the register area and rounded to 0.0001 ha, the largest remainders taking the leftover units."""
    import xml.etree.ElementTree as ET
    ns = egib_parcel_reading.NS
    egb = egib_parcel_reading.EGB
    root = ET.parse(path).getroot()
    geos = egib_parcel_reading.Geos()
    current = egib_parcel_reading._current
    polygon_of = lambda e: geos.polygon(egib_parcel_reading._ring(e))  # noqa: E731
    uses = [(e.findtext("egb:OFU", namespaces=ns) or "", polygon_of(e))
            for e in current(root.iter("{%s}EGB_KonturUzytkuGruntowego" % egb))]
    classes = [(e.findtext("egb:OZU", namespaces=ns) or "", e.findtext("egb:OZK", namespaces=ns) or "",
                polygon_of(e)) for e in current(root.iter("{%s}EGB_KonturKlasyfikacyjny" % egb))]
    element = next(e for e in current(root.iter("{%s}EGB_DzialkaEwidencyjna" % egb))
                   if e.findtext("egb:idDzialki", namespaces=ns).strip() == PREFIX + nr)
    parcel = polygon_of(element)
    sums = {}
    for ofu, use in uses:
        piece = geos.intersection(parcel, use)
        if geos.area(piece) < 0.5:
            continue
        if ofu.lower() not in CLASSIFIED:
            sums[ofu] = sums.get(ofu, 0.0) + geos.area(piece)
            continue
        for ozu, ozk, klass in classes:
            area = geos.area(geos.intersection(piece, klass))
            if area >= 0.5:
                label = "%s-%s%s" % (ofu, ozu, ozk)
                sums[label] = sums.get(label, 0.0) + area
    units = round(float(element.findtext("egb:poleEwidencyjne", namespaces=ns)) * 10000)
    total = sum(sums.values())
    labels = sorted(sums)
    shares = [sums[label] / total * units for label in labels]
    counts = [int(share) for share in shares]
    for i in sorted(range(len(shares)), key=lambda i: shares[i] - counts[i], reverse=True)[: units - sum(counts)]:
        counts[i] += 1
    return [(label, count / 10000.0) for label, count in zip(labels, counts) if count > 0]


def parcel_id(db, nr):
    with sqlite3.connect(db) as connection:
        return connection.execute("SELECT id FROM dzialki WHERE numer_dzialki = ?", (nr,)).fetchone()[0]


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample_path = os.path.join(SAMPLES, "dane-EGiB.gml")
with open(sample_path, encoding="utf-8") as handle:
    SAMPLE = handle.read()
# The register's rows of the sample, read here: one R-RVI 1 ha row per parcel entry.
REGISTER_ROWS = [("R-RVI", "1,0000")]
for nr in ("812", "813/1", "1057/1"):
    block = current_block(SAMPLE, nr).group(0)
    check("rejestr %s: jeden wiersz R-RVI 1" % nr,
          re.findall(r"<egb:OFU>(\w+)</egb:OFU>\s*<egb:OZU>(\w+)</egb:OZU>\s*<egb:OZK>(\w+)</egb:OZK>\s*"
                     r"<egb:powierzchnia[^>]*>([\d.]+)<", block), [("R", "R", "VI", "1")])

# --- The boundary between 812 and 813/1 ----------------------------------
rings = {nr: register_rows_fixture.ring(current_block(SAMPLE, nr).group(0)) for nr in register_rows_fixture.BOUNDARY}
boundary, new_areas = register_rows_fixture.boundary_register(SAMPLE)
check("granica przesunieta: pola sie zmieniaja",
      [new_areas[nr] != "%.4f" % register_rows_fixture.planar_area_ha(rings[nr]) for nr in rings], [True, True])
boundary_gml = write_text("granica.gml", boundary)
# The new-state register as written, read back: the new outlines, their areas and rows of those areas.
stated = register_rows_fixture.recorded_rows(boundary_gml)
for nr in rings:
    check("granica %s: rejestr stanu nowego" % nr, stated[nr], (new_areas[nr], [("R-RVI", new_areas[nr])]))
db = os.path.join(WORK, "granica.sqlite")
mapping = write_json("mapowanie.json", {nr: [nr] for nr in rings})
run("project", "init", db, "--gml", sample_path, "--stan-nowy", boundary_gml, "--mapping", mapping,
    "--subject", "812,813/1", "--set", "zgl_id_obreb=061304_5.0012")
out = os.path.join(WORK, "granica.docx")
proc = run("document", "wzde-dzialki", "--project", db, "--dzialki",
           ",".join(str(parcel_id(db, nr)) for nr in rings), "--answers", answers(), "--out", out)
blocks = docx_blocks(out)
register_areas = {nr: re.search(r"<egb:poleEwidencyjne[^>]*>([^<]*)<", current_block(SAMPLE, nr).group(0)).group(1)
                  for nr in ("812", "813/1", "1057/1", "1058/1")}
for nr in rings:
    got = blocks.get(nr)
    check("granica %s: stan dotychczasowy z rejestru" % nr, got and (got[0], got[1]),
          (old_area_text(register_areas[nr], register_areas[nr]),
           [("R-RVI", old_area_text(1, register_areas[nr]))]))
    check("granica %s: stan nowy z rejestru stanu nowego" % nr, got and (got[2], got[3], got[4]),
          (nr, area_text(new_areas[nr]), [("R-RVI", area_text(new_areas[nr]))]))
    check("granica %s: zrodlo stanu nowego" % nr,
          "[WZDE DZIALKI] Działka %s: klasoużytki stanu nowego z opisu działki w GML (R-RVI %s ha)."
          % (nr, area_text(new_areas[nr])) in proc.stderr, True)
# The register's old rows do not sum to the area: told, not fitted.
for nr in rings:
    check("granica %s: ostrzezenie o sumie" % nr,
          "[OPERAT] UWAGA: dzialka %s - suma klasouzytkow 1.0000 ha rozni sie od pola ewidencyjnego" % nr
          in proc.stderr, True)
proc = run("document", "wykaz-gruntowy", "--project", db, "--out-dir", os.path.join(WORK, "granica"))
for nr in rings:
    check("granica %s: skoroszyt, stan dotychczasowy z rejestru bazowego" % nr,
          "[WYKAZ v5] Stan dotychczasowy działki %s%s z rejestru bazowego projektu (brak GML przed podziałem)."
          % (PREFIX, nr) in proc.stderr, True)
old_side, new_side = workbook_sides(proc.stdout.split()[0])
check("granica: skoroszyt, stan dotychczasowy", old_side,
      [(nr, area_text(register_areas[nr]), REGISTER_ROWS) for nr in rings])
check("granica: skoroszyt, stan nowy", new_side,
      [(nr, area_text(new_areas[nr]), [("R-RVI", area_text(new_areas[nr]))]) for nr in rings])

# --- A new house on 1057/1: the surveyor's rows ---------------------------
TYPED = register_rows_fixture.TYPED
house_gml = write_text("dom.gml", register_rows_fixture.house_register(SAMPLE))
db = os.path.join(WORK, "dom.sqlite")
run("project", "init", db, "--gml", sample_path, "--stan-nowy", house_gml,
    "--mapping", write_json("mapowanie_dom.json", {"1057/1": ["1057/1"]}), "--subject", "1057/1")
with sqlite3.connect(db) as connection:
    (stored_new,) = connection.execute("SELECT gml_stan_nowy_data FROM projekty").fetchone()
    (stored_old,) = connection.execute("SELECT klasouzytki_json FROM dzialki WHERE numer_dzialki = '1057/1'").fetchone()
record = next(r for r in json.loads(stored_new) if r["nr"] == "1057/1")
check("dom: project init przechowuje wpisane klasouzytki",
      [(r["ofu"], r["ozu"], r["ozk"], r["area"]) for r in record["klasouzytki_z_opisu"]], TYPED)
check("dom: stan dotychczasowy w projekcie to wiersze rejestru",
      [(r["ofu"], r["ozu"], r["ozk"], r["area"]) for r in json.loads(stored_old)], [("R", "R", "VI", "1")])
out = os.path.join(WORK, "dom.docx")
proc = run("document", "wzde-dzialki", "--project", db, "--dzialki", str(parcel_id(db, "1057/1")),
           "--answers", answers(), "--out", out)
typed_rows = [("R-RVI", "0,2715"), ("B-RVI", "0,0485")]
got = docx_blocks(out)["1057/1"]
check("dom: wzde-dzialki", (got[0], got[1], got[2], got[3], got[4]),
      ("0,32", [("R-RVI", "1,00")], "1057/1", "0,3200", typed_rows))
# The overlay of the contours gives other rows: told as a warning naming the parcel.
warning = [line for line in proc.stderr.splitlines()
           if line.startswith("[WZDE DZIALKI] UWAGA: działka 1057/1 - klasoużytki opisu działki w GML stanu nowego")]
check("dom: ostrzezenie o roznicy z konturami", len(warning), 1)
check("dom: ostrzezenie nazywa wiersze", warning and warning[0].split(" (")[1].split(")")[0],
      "R-RVI 0,2715 ha, B-RVI 0,0485 ha")
proc = run("document", "wykaz-gruntowy", "--project", db, "--out-dir", os.path.join(WORK, "dom"))
check("dom: skoroszyt, stan dotychczasowy z rejestru bazowego",
      "[WYKAZ v5] Stan dotychczasowy działki 061304_5.0012.1057/1 z rejestru bazowego projektu "
      "(brak GML przed podziałem)." in proc.stderr, True)
check("dom: skoroszyt, ostrzezenie o sumie rejestru",
      "[OPERAT] UWAGA: dzialka 1057/1 - suma klasouzytkow 1.0000 ha rozni sie od pola ewidencyjnego 0.3200 ha"
      in proc.stderr, True)
old_side, new_side = workbook_sides(proc.stdout.split()[0])
check("dom: skoroszyt", (old_side, new_side),
      ([("1057/1", "0,3200", REGISTER_ROWS)], [("1057/1", "0,3200", typed_rows)]))

# --- 1058/1 unchanged, its entry without rows: one cut on both sides -------
bare_gml = write_text("bez_wierszy.gml", with_parcel(SAMPLE, "1058/1", rows=[]))
db = os.path.join(WORK, "bez_wierszy.sqlite")
init = run("project", "init", db, "--gml", bare_gml, "--subject", "1058/1")
out = os.path.join(WORK, "bez_wierszy.docx")
proc = run("document", "wzde-dzialki", "--project", db, "--dzialki", str(parcel_id(db, "1058/1")),
           "--answers", answers(), "--out", out)
got = docx_blocks(out)["1058/1"]
# Both sides the same rows; the old side printed with the two decimals its register area has.
check("1058/1: te same uzytki po obu stronach", [label for label, _ in got[1]], [label for label, _ in got[4]])
# The old side's rows rounded to its two decimals together, by largest remainder: they sum to what is printed.
old_decimals = 4 if len(register_areas["1058/1"].partition(".")[2]) > 2 else 2
check("1058/1: te same powierzchnie po obu stronach", [area for _, area in got[1]],
      [area_text(v, old_decimals)
       for v in largest_remainder([area.replace(",", ".") for _, area in got[4]], old_decimals)])
reading = contour_rows(bare_gml, "1058/1")
printed = sorted((label, float(area.replace(",", "."))) for label, area in got[4])
check("1058/1: uzytki z konturow", [p[0] for p in printed], [label for label, _ in reading])
for (label, area), (_, own) in zip(printed, reading):
    if abs(area - own) > 0.00011:
        failures.append("1058/1 %s: %.4f, z wlasnego odczytu %.4f" % (label, area, own))
check("1058/1: suma do pola", round(sum(p[1] for p in printed), 4), float(register_areas["1058/1"]))
with sqlite3.connect(db) as connection:
    (stored_old,) = connection.execute("SELECT klasouzytki_json FROM dzialki WHERE numer_dzialki = '1058/1'").fetchone()
check("1058/1: stan dotychczasowy w projekcie z konturow",
      sorted(("%s-%s%s" % (r["ofu"], r.get("ozu", ""), r["ozk"]) if r.get("ozk") else r["ofu"], r["area"])
             for r in json.loads(stored_old)),
      sorted((label, area.replace(",", ".")) for label, area in got[4]))
check("1058/1: wiersz konsoli projektu",
      any(line.startswith("[PROJEKT] Działka 1058/1: opis działki w GML nie podaje klasoużytków, stan "
                          "dotychczasowy z nałożenia konturów (") for line in init.stderr.splitlines()), True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
