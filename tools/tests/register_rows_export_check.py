#!/usr/bin/env python3
"""End to end, each command in a process of its own: the new state the
documents of one operat state against the differential export of the same
job, on three jobs made from the EGiB sample (tools/tests/register_rows_fixture.py),
each a project of the sample with its new-state register beside an entity
file of the sample edited the same way:

- a new house on 1057/1 whose new-state entry records the rows the surveyor
  typed (R-RVI 0.2715, B-RVI 0.0485 ha), typed so in the drawing too:
  `document wzde-dzialki`, the land-change workbook and `export-diff` give
  the same new rows (OFU, OZU, OZK and area of each) and the same new
  area; the workbook's old rows are still the register's, with its warning
  that they do not sum to the area;
- the boundary between 812 and 813/1 re-established (two points moved, one
  inserted off the line, one removed), the drawing's areas recalculated on
  the choices keys and its rows typed as the new-state register records them;
- 812 and 813/1 with no boundary change, their register areas apart from
  their geometry, their land-use rows corrected to those areas.

On each job the parcel change list, the land-change workbook and the export
(the sample with the export's versions in force over it) agree on every
parcel's new area and rows.  The documents and the export are read with the standard library
(tools/tests/operat_files.py).

  register_rows_export_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import copy
import json
import os
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import operat_files  # noqa: E402
import register_rows_fixture as fixture  # noqa: E402
from command_check import check, failures, run, schema_args, start_afresh, write_json, write_text  # noqa: E402

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)
SAMPLE = os.path.join(SAMPLES, "dane-EGiB.gml")
with open(SAMPLE, encoding="utf-8") as handle:
    SAMPLE_TEXT = handle.read()
REGISTER = fixture.recorded_rows(SAMPLE)


def comma(value, decimals=4):
    return ("%.*f" % (decimals, float(value))).replace(".", ",")


def stated(area, rows):
    """An area and rows of a register file as the documents print a new state."""
    return comma(area), [(label, comma(row_area)) for label, row_area in rows]


# --- the written files, read back --------------------------------------------------------------
def change_list(path):
    """({new number: (new area, rows)}, {old number: (old area, rows)}) of a parcel change list."""
    blocks = operat_files.change_list_blocks(path).items()
    return {b[2]: (b[3], b[4]) for _, b in blocks}, {nr: (b[0], b[1]) for nr, b in blocks}


def workbook_sides(path):
    """({old nr: (area, rows)}, {new nr: (area, rows)}) of a land-change workbook."""
    return tuple({nr: (area, rows) for nr, area, rows in side} for side in operat_files.workbook_sides(path))


def export_state(path):
    """{nr: (area, rows)} of the new state an export makes: the sample with the versions in force
    the export writes over its own."""
    state = dict(REGISTER)
    state.update(fixture.recorded_rows(path))
    return state


# --- running a job -------------------------------------------------------------------------------
def project(name, new_state_text, numbers):
    """project init of the sample with the new state `new_state_text`; the database and the
    project's ids of parcels `numbers`."""
    db = os.path.join(WORK, name + ".sqlite")
    run("project", "init", db, "--gml", SAMPLE, "--stan-nowy", write_text(name + ".gml", new_state_text),
        "--mapping", write_json(name + "-mapowanie.json", {nr: [nr] for nr in numbers}),
        "--subject", ",".join(numbers))
    with sqlite3.connect(db) as connection:
        ids = [str(connection.execute("SELECT id FROM dzialki WHERE numer_dzialki = ?", (nr,)).fetchone()[0])
               for nr in numbers]
    return db, ids


def change_list_of(name, db, ids):
    out = os.path.join(WORK, name + ".docx")
    proc = run("-q", "document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(ids), "--out", out)
    return change_list(out), proc


def workbook_of(name, db):
    proc = run("document", "wykaz-gruntowy", "--project", db, "--out-dir", os.path.join(WORK, name + "-wykaz"))
    return workbook_sides(proc.stdout.split()[0]), proc


run("entities", SAMPLE, "--out", "egib.json")
with open(os.path.join(WORK, "egib.json"), encoding="utf-8") as handle:
    BASE_DRAWING = json.load(handle)


def gml_point(point):
    """The register's (x, y) texts of a drawing point (easting, northing)."""
    return "%.2f" % point[1], "%.2f" % point[0]


def drawn(point):
    return [float(point[1]), float(point[0])]


def parcel_entity(entities, nr):
    return next(e for e in entities if e["gml_code"] == "EGDE" and e["entity_type"] == "LWPOLYLINE"
                and e["gml_attributes"].get("identyfikator_dzialki") == fixture.PREFIX + nr)


def type_rows(entity, rows):
    """The parcel's land-use rows typed by hand in the drawing."""
    entity["gml_attributes"]["klasouzytki"] = [{"ofu": ofu, "ozu": ozu, "ozk": ozk, "powierzchnia": area}
                                               for ofu, ozu, ozk, area in rows]
    entity["gml_attributes"]["_klasouzytki_reczne"] = True
    entity["gml_status"] = "modified"


def export(name, drawing, choices=None):
    """export-diff of the drawing against the sample; the EGiB file written."""
    write_json(name + ".json", drawing)
    os.makedirs(os.path.join(WORK, "out-" + name))
    extra = ["--choices", write_json(name + "-wybory.json", choices)] if choices else []
    run("export-diff", name + ".json", SAMPLE, "out-" + name, name, "--registers", "EGIB", *schema_args(SCHEMAS),
        *extra)
    return os.path.join(WORK, "out-" + name, name + "-EGiB.gml")


def agree(job, listed, exported, numbers):
    """The document states the new state of parcels `numbers`, each with the new area and rows of
    the export's new state."""
    check("%s: dzialki stanu nowego" % job, sorted(listed), sorted(numbers))
    for nr, (area, rows) in sorted(listed.items()):
        check("%s %s: dokument a eksport roznicowy" % (job, nr), (area, rows), stated(*exported[nr]))


# --- a new house on 1057/1: the surveyor's rows -------------------------------------------------------
HOUSE = fixture.HOUSE
typed = [(fixture.label(ofu, ozu, ozk), area) for ofu, ozu, ozk, area in fixture.TYPED]
check("dom: wiersze rejestru 1057/1", REGISTER[HOUSE], ("0.32", [("R-RVI", "1")]))
db, ids = project("dom", fixture.house_register(SAMPLE_TEXT), [HOUSE])
(listed, listed_old), _ = change_list_of("dom", db, ids)
(book_old, book_new), workbook = workbook_of("dom", db)
drawing = copy.deepcopy(BASE_DRAWING)
type_rows(parcel_entity(drawing["entities"], HOUSE), fixture.TYPED)
gml = export("dom", drawing)
exported = export_state(gml)
check("dom: eksport, wiersze wpisane", exported[HOUSE], ("0.32", typed))
expected = stated("0.32", typed)
check("dom: wykaz zmian, stan nowy", listed.get(HOUSE), expected)
check("dom: skoroszyt, stan nowy", book_new.get(HOUSE), expected)
agree("dom", listed, exported, [HOUSE])
agree("dom, skoroszyt", book_new, exported, [HOUSE])
# The old state: the register's own row, told not to sum to the area, never fitted to it.
check("dom: skoroszyt, stan dotychczasowy", book_old.get(HOUSE), ("0,3200", [("R-RVI", "1,0000")]))
check("dom: wykaz zmian, stan dotychczasowy", listed_old.get(HOUSE), ("0,32", [("R-RVI", "1,00")]))
check("dom: skoroszyt, ostrzezenie o sumie rejestru",
      "[OPERAT] UWAGA: dzialka 1057/1 - suma klasouzytkow 1.0000 ha rozni sie od pola ewidencyjnego 0.3200 ha"
      in workbook.stderr, True)

# --- the boundary between 812 and 813/1 re-established ----------------------------------------------
new_state, new_areas = fixture.boundary_register(SAMPLE_TEXT)
db, ids = project("granica", new_state, list(fixture.BOUNDARY))
(listed, _), _ = change_list_of("granica", db, ids)
(_, book_new), _ = workbook_of("granica", db)
drawing = copy.deepcopy(BASE_DRAWING)
entities = drawing["entities"]
for nr in fixture.BOUNDARY:
    entity = parcel_entity(entities, nr)
    entity["points"] = [drawn(p) for p in fixture.edited_ring([gml_point(q) for q in entity["points"]])]
    type_rows(entity, [("R", "R", "VI", new_areas[nr])])
template = None
for entity in [e for e in entities if e["gml_code"] == "EGPG" and e["entity_type"] == "CIRCLE"]:
    at = gml_point(entity["points"][0])
    if at in fixture.MOVED:
        entity["points"] = [drawn(fixture.MOVED[at]) + list(entity["points"][0][2:])]
        entity["gml_status"] = "modified"
    elif at == fixture.REMOVED:
        entity["gml_status"] = "deleted"
        template = entity
# The inserted point drawn as the removed one was, with no register identity.
inserted = copy.deepcopy(template)
inserted.update({"points": [drawn(fixture.INSERTED)], "gml_status": "new", "gml_local_id": "",
                 "gml_version_id": "", "gml_start_obiekt": ""})
inserted["gml_attributes"] = {k: v for k, v in template["gml_attributes"].items() if not k.startswith("_")}
inserted["gml_attributes"]["id_punktu"] = fixture.INSERTED_ID
for key in ("gml_original_points", "gml_original_attributes"):
    inserted.pop(key, None)
entities.append(inserted)
write_json("granica.json", drawing)
offered = json.loads(run("choices", "granica.json", "--json").stdout)
keys = [row["key"] for row in offered["znajdz_dzialki_egib_do_przeliczenia_pola"]
        if row["id_dzialki"] in [fixture.PREFIX + nr for nr in fixture.BOUNDARY]]
check("granica: klucze przeliczenia pola obu dzialek", len(keys), 2)
gml = export("granica", drawing, {"recalculate_area_egib_parcel_keys": keys})
exported = export_state(gml)
for nr in fixture.BOUNDARY:
    check("granica %s: eksport, pole i wiersze" % nr, exported[nr], (new_areas[nr], [("R-RVI", new_areas[nr])]))
agree("granica", listed, exported, fixture.BOUNDARY)
agree("granica, skoroszyt", book_new, exported, fixture.BOUNDARY)

# --- 812 and 813/1 without a boundary change, their rows corrected -----------------------------------
corrected = SAMPLE_TEXT
drawing = copy.deepcopy(BASE_DRAWING)
for nr in fixture.BOUNDARY:
    rows = [("R", "R", "VI", REGISTER[nr][0])]
    corrected = fixture.with_parcel(corrected, nr, rows=rows)
    type_rows(parcel_entity(drawing["entities"], nr), rows)
db, ids = project("sasiedzi", corrected, list(fixture.BOUNDARY))
(listed, _), proc = change_list_of("sasiedzi", db, ids)
(_, book_new), _ = workbook_of("sasiedzi", db)
gml = export("sasiedzi", drawing)
exported = export_state(gml)
for nr in fixture.BOUNDARY:
    check("sasiedzi %s: eksport, pole rejestrowe" % nr, exported[nr][0], REGISTER[nr][0])
    check("sasiedzi %s: ostrzezenie o powierzchni" % nr,
          any(line.startswith("Działka %s: granica bez zmian, a powierzchnia rejestrowa" % nr)
              for line in proc.stderr.splitlines()), True)
agree("sasiedzi", listed, exported, fixture.BOUNDARY)
agree("sasiedzi, skoroszyt", book_new, exported, fixture.BOUNDARY)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
