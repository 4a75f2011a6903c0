#!/usr/bin/env python3
"""End to end: a project of the EGiB sample whose new state is its base file
(no boundary changed), and `kalviron -q document wzde-dzialki` of 812 and
813/1, whose register areas (0.42, 0.33 ha) differ from their geometry.
Without an answer the new area is the register's, as the differential
export writes it, and a warning that -q keeps names each parcel with both
areas and the area taken; with ANSWERS.json choosing the geometry the new
area is the geometric one, the one its warning names.

  wzde_area_answer_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import os
import re
import shutil
import sqlite3
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import egib_parcel_reading  # noqa: E402

try:
    import docx  # python3-docx
    from docx.oxml.ns import qn
except ImportError:
    print("python3-docx nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
from command_check import check, failures, run, start, write_json  # noqa: E402
start(KALVIRON, WORK)
SUBJECT = ["812", "813/1"]

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
reading = egib_parcel_reading.read_parcels(sample)

# The planar area of each parcel's outline, from the file by hand.
NS = egib_parcel_reading.NS
planar = {}
for element in ET.parse(sample).getroot().iter("{%s}EGB_DzialkaEwidencyjna" % egib_parcel_reading.EGB):
    if element.find("egb:koniecWersjaObiekt", NS) is not None:
        continue
    nr = element.findtext("egb:idDzialki", namespaces=NS).strip().rsplit(".", 1)[-1]
    if nr in SUBJECT:
        values = [float(v) for v in element.find(".//gml:exterior//gml:posList", NS).text.split()]
        ring = list(zip(values[0::2], values[1::2]))
        planar[nr] = abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]))) / 2 / 10000
for nr in SUBJECT:
    # The fixture itself: register and geometry over a square metre apart.
    check(nr + ": rejestr rozny od geometrii", abs(planar[nr] - float(reading[nr]["pow"])) * 10000 > 1.0, True)

db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", sample, "--stan-nowy", sample, "--subject", ",".join(SUBJECT))
with sqlite3.connect(db) as connection:
    ids = dict(connection.execute("SELECT numer_dzialki, id FROM dzialki WHERE czy_przedmiotowa = 1").fetchall())


def new_areas(*extra):
    """{parcel: new area text} of the list, and the warnings of standard error."""
    out = os.path.join(WORK, "wykaz.docx")
    proc = run("-q", "document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(str(ids[n]) for n in SUBJECT),
               *extra, "--out", out, "--data-dokumentu", "06.05.2025")
    table = docx.Document(out).tables[0]
    areas = {}
    for tr in table._tbl.findall(qn("w:tr")):
        cells = [docx.table._Cell(tc, table).text for tc in tr.findall(qn("w:tc"))]
        if len(cells) >= 8 and cells[6].split("\n")[0] in SUBJECT:
            areas[cells[6].split("\n")[0]] = cells[7]
    warnings = [line for line in proc.stderr.splitlines() if "granica bez zmian" in line]
    return areas, warnings


WARNING = re.compile(r"^Działka (\S+): granica bez zmian, a powierzchnia rejestrowa (\d+\.\d{4}) ha różni się od "
                     r"powierzchni z geometrii (\d+\.\d{4}) ha \(([+-]\d+\.\d) m²\); przyjęto powierzchnię "
                     r"(rejestrową|z geometrii)\.(?: .*)?$")


def parsed(warnings):
    out = {}
    for line in warnings:
        match = WARNING.match(line)
        check("ostrzezenie: postac", bool(match), True)
        if match:
            nr, register, geometry, difference, taken = match.groups()
            out[nr] = (register, float(geometry), float(difference), taken)
    return out


def comma(value):
    return ("%.4f" % value).replace(".", ",")


areas, warnings = new_areas()
check("bez odpowiedzi: powierzchnie rejestrowe", areas, {n: comma(float(reading[n]["pow"])) for n in SUBJECT})
told = parsed(warnings)
check("bez odpowiedzi: ostrzezenie kazdej dzialki", sorted(told), SUBJECT)
geometry = {}
for nr, (register, geom, difference, taken) in told.items():
    check(nr + ": rejestr w ostrzezeniu", register, "%.4f" % float(reading[nr]["pow"]))
    # The geometric area is the outline's, corrected for the projection by well under a square metre here.
    check(nr + ": geometria w ostrzezeniu", abs(geom - planar[nr]) < 0.0002, True)
    check(nr + ": roznica", abs(difference - (geom - float(register)) * 10000) <= 0.5, True)
    check(nr + ": przyjeta", taken, "rejestrową")
    geometry[nr] = geom

answers = write_json("odpowiedzi.json", {"powierzchnia": [{"przycisk": "geometria", "wszystkie": True}]})
areas, warnings = new_areas("--answers", answers)
check("geometria: powierzchnie z geometrii", areas,
      {n: comma(geometry[n]) if n in geometry else None for n in SUBJECT})
check("geometria: przyjeta", {nr: v[3] for nr, v in parsed(warnings).items()}, {n: "z geometrii" for n in SUBJECT})

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
