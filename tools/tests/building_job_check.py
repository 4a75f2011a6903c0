#!/usr/bin/env python3
"""End to end on a building job made by hand from the EGiB sample: on one
parcel the old house is demolished (its record closed in the new state) and
a new one built in its place (a record of its own, a new local id and
identifier).  Every building of the sample carries one identifier, so the
demolished one is found by `project show`, which lists the new state's
ended buildings, and by that shared identifier, which picks the ended
record; its list saved stores the building and its parcel, and the
technical report names both buildings and the parcel without a warning.
Then the contents of the demo's operat (a cover, a boundary-point list of
one parcel, the land-change workbooks, the new building's list, an
imported file, the report) name each document by its kind's title and
subject, the contents themselves included.  Each cell is compared with a
reading of the files made here with the standard library.

  building_job_check.py KALVIRON SAMPLES_DIR EXAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import sqlite3
import sys
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import check, failures, run, start_afresh, write_json, write_text  # noqa: E402
from egib_parcel_reading import EGB, NS, Geos  # noqa: E402
from operat_files import docx_table  # noqa: E402

KALVIRON, SAMPLES, EXAMPLES, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)
BASE = os.path.join(SAMPLES, "dane-EGiB.gml")
PRECINCT = "061304_5.0012."
XLINK = "{http://www.w3.org/1999/xlink}href"
text = open(BASE, encoding="utf-8").read()


# --- my reading of the register -----------------------------------------------
def local_id(element):
    return element.findtext("egb:idIIP/egb:EGB_IdentyfikatorIIP/egb:lokalnyId", namespaces=NS).strip()


def ring(element):
    values = element.find(".//gml:exterior//gml:posList", NS).text.split()
    return [(float(x), float(y)) for x, y in zip(values[0::2], values[1::2])]


def ended(element):
    return element.find("egb:koniecWersjaObiekt", NS) is not None or element.find("egb:koniecObiekt", NS) is not None


root = ET.fromstring(text.encode("utf-8"))
all_buildings = list(root.iter("{%s}EGB_Budynek" % EGB))
identifiers = {b.findtext("egb:idBudynku", namespaces=NS).strip() for b in all_buildings}
check("one identifier for every building of the sample", len(identifiers), 1)
SHARED = identifiers.pop()
versions = {}
for b in all_buildings:
    versions[local_id(b)] = versions.get(local_id(b), 0) + 1
parcels = {p.get("{%s}id" % NS["gml"]): p for p in root.iter("{%s}EGB_DzialkaEwidencyjna" % EGB) if not ended(p)}
geos = Geos()


def standing_alone(building):
    """The number of the one current parcel the building stands on and links, else None."""
    refs = [r.get(XLINK) for r in building.findall("egb:dzialkaZabudowana", NS)]
    if ended(building) or versions[local_id(building)] != 1 or len(refs) != 1 or refs[0] not in parcels:
        return None
    shape = geos.polygon(ring(building))
    under = [gid for gid, p in parcels.items() if geos.area(geos.intersection(shape, geos.polygon(ring(p)))) > 1.0]
    if under != refs:
        return None
    return parcels[refs[0]].findtext("egb:idDzialki", namespaces=NS).strip()


chosen = [(b, standing_alone(b)) for b in all_buildings]
chosen = [(b, p) for b, p in chosen if p]
old, parcel_full = chosen[0]
PARCEL = parcel_full[len(PRECINCT):]
OLD_LOCAL = local_id(old)
OLD_AREA = old.findtext("egb:powZabudowy", namespaces=NS).strip()
NEW_LOCAL = "0000aaaa-1111-2222-3333-444455556666"
NEW_ID = PRECINCT + PARCEL + ".2_BUD"


def member(local):
    """The text of the gml:featureMember of the building of that local id."""
    at = text.index("<egb:lokalnyId>%s</egb:lokalnyId>" % local)
    begin = text.rindex("<gml:featureMember>", 0, at)
    return text[begin:text.index("</gml:featureMember>", at) + len("</gml:featureMember>")]


def closed(local):
    """The building's member with its object ended, as the new state holds a demolition."""
    block = member(local)
    end = re.search(r"</egb:startWersjaObiekt>", block).end()
    return block[:end] + ("<egb:koniecWersjaObiekt>2026-03-02T10:00:00</egb:koniecWersjaObiekt>"
                          "<egb:koniecObiekt>2026-03-02T10:00:00</egb:koniecObiekt>") + block[end:]


def new_house():
    """A new building on the same parcel: the old one's outline and parcel, its own ids."""
    block = member(OLD_LOCAL)
    gml_id = re.search(r'gml:id="([^"]*)"', block).group(1)
    block = block.replace(gml_id, gml_id.replace(OLD_LOCAL, NEW_LOCAL)).replace(OLD_LOCAL, NEW_LOCAL)
    block = block.replace("<egb:idBudynku>%s</egb:idBudynku>" % SHARED, "<egb:idBudynku>%s</egb:idBudynku>" % NEW_ID)
    return re.sub(r'gml:id="ID-(\d+)"', lambda m: 'gml:id="N-%s"' % m.group(1), block)


# The sample's own demolished buildings (ended objects) are left out of the
# new state of the job, so that the one it demolishes is the one ended.
SAMPLE_ENDED = [local_id(b) for b in all_buildings if ended(b)]
check("the sample's demolished buildings", len(SAMPLE_ENDED), 2)
body = text
for local in SAMPLE_ENDED:
    body = body.replace(member(local), "")
body = body.replace(member(OLD_LOCAL), closed(OLD_LOCAL))
NEW = write_text("stan-nowy.gml", body.replace("</gml:FeatureCollection>",
                                                new_house() + "\n</gml:FeatureCollection>"))
db = os.path.join(WORK, "P.sqlite")
run("project", "init", db, "--gml", BASE, "--stan-nowy", NEW, "--subject", PARCEL,
    "--folder", os.path.join(WORK, "operat"), "--set", "numer_zgloszenia=GK.6640.7.2026")
with sqlite3.connect(db) as con:
    stored = json.loads(con.execute("SELECT gml_stan_nowy_buildings FROM projekty WHERE id = 1").fetchone()[0])
    parcel_ids = dict(con.execute("SELECT numer_dzialki, id FROM dzialki WHERE projekt_id = 1").fetchall())


def position(local):
    found = [i for i, b in enumerate(stored) if local in (b.get("lokalny_id"), b.get("gml_local_id"))
             or local in str(b.get("gml_id", ""))]
    check("one record of %s in the new state" % local, len(found), 1)
    return found[0]


OLD_IDX, NEW_IDX = position(OLD_LOCAL), position(NEW_LOCAL)

# --- project show lists the ended building ------------------------------------
shown = json.loads(run("project", "show", db, "--json").stdout)
check("show --json: the ended building", shown["budynki_usuniete"],
      [{"idx": OLD_IDX, "identyfikator": SHARED, "lokalny_id": OLD_LOCAL}])
lines = run("project", "show", db).stdout.splitlines()
at = lines.index("Budynki usunięte w stanie nowym (1): idx, identyfikator, lokalnyId")
check("show: the ended building's line", lines[at + 1], "  %d  %s  %s" % (OLD_IDX, SHARED, OLD_LOCAL))


# --- the building lists ---------------------------------------------------------
def building_list(name, spec, *extra):
    out = os.path.join(WORK, name + ".docx")
    proc = run("document", "wzde-budynek", "--project", db, "--spec", write_json(name + ".json", spec), "--out", out,
               "--data-dokumentu", "10.03.2026", *extra)
    return {r[1]: r[2:] for r in docx_table(out) if len(r) >= 4}, proc.stderr


by_idx, _ = building_list("po-idx", {"typ": "usuniety", "idx": OLD_IDX})
by_id, err = building_list("usuniety", {"typ": "usuniety", "id": SHARED}, "--save")
check("by the shared id: the ended record", by_id, by_idx)
check("by the shared id: no warning", [line for line in err.splitlines() if line.startswith("Ostrzeżenie")], [])
check("removed: row 5", by_id["Identyfikator działek, na których położony jest budynek"], [parcel_full, "-"])
check("removed: row 6", by_id["Identyfikator budynku"], [SHARED, "-"])
check("removed: row 10", [float(v) if v != "-" else v for v in by_id["Pole powierzchni zabudowy (z dokł. zapisu do 1m²)"]],
      [float(OLD_AREA), "-"])
built, _ = building_list("nowy", {"typ": "nowy", "idx": NEW_IDX}, "--save")
check("new: rows 5 and 6", [built["Identyfikator działek, na których położony jest budynek"],
                            built["Identyfikator budynku"]], [["-", parcel_full], ["-", NEW_ID]])
with sqlite3.connect(db) as con:
    meta = [json.loads(m) for (m,) in con.execute(
        "SELECT metadane_json FROM operat_dokumenty WHERE typ_dokumentu = 'wzde_budynek' ORDER BY id")]
check("saved removed list: building and parcel",
      [meta[0].get("typ"), meta[0].get("identyfikator_budynku"), meta[0].get("dzialki_budynku")],
      ["usuniety", SHARED, [parcel_full]])
check("saved new list: building and parcel", [meta[1].get("identyfikator_budynku"), meta[1].get("dzialki_budynku")],
      [NEW_ID, [parcel_full]])

# The sample as its own new state: its two demolished buildings under the
# shared identifier, which is refused, naming both.
db2 = os.path.join(WORK, "Q.sqlite")
run("project", "init", db2, "--gml", BASE, "--stan-nowy", BASE)
refused = run("document", "wzde-budynek", "--project", db2, "--spec", os.path.join(WORK, "usuniety.json"),
              "--out", os.path.join(WORK, "dwa.docx"), expect=1)
in_order = sorted(SAMPLE_ENDED, key=lambda local: text.index("<egb:lokalnyId>%s<" % local))
check("two ended buildings: refused naming them", refused.stderr.strip().splitlines()[-1],
      "Identyfikator %s nosi w stanie nowym więcej niż jeden budynek oznaczony jako usunięty (lokalnyId: %s): "
      "wskaż usunięty budynek przez \"idx\", jego pozycję na liście budynków stanu nowego (kalviron project show)"
      % (SHARED, ", ".join(in_order)))
check("refused: nothing written", os.path.exists(os.path.join(WORK, "dwa.docx")), False)
check("show: both ended", sorted(b["lokalny_id"] for b in json.loads(run("project", "show", db2, "--json").stdout)
                                 ["budynki_usuniete"]), sorted(in_order))

# --- the report ------------------------------------------------------------------
D = ["--data-dokumentu", "10.03.2026"]
run("document", "wzde-punkty", "--project", db, "--dzialki", str(parcel_ids[PARCEL]), "--save", *D)
report = {"typ_pomiaru": "osnowa", "nr_punktu_osnowy": "1203", "pliki_bazy": ["dane-EGiB.gml"],
          "opis_prac": "Rozbiórka budynku i nowy budynek.", "data_pomiaru": "02.03.2026"}
report_out = os.path.join(WORK, "sprawozdanie.docx")
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("dane.json", report), "--out", report_out)
xml = zipfile.ZipFile(report_out).read("word/document.xml").decode("utf-8")
# Paragraphs and line breaks both start a line.
lines = [line.strip() for p in re.findall(r"<w:p[ >].*?</w:p>", xml, re.S)
         for line in "".join(t if t or not br else "\n"
                             for t, br in re.findall(r"<w:t[^>]*>([^<]*)</w:t>|(<w:br\b[^>]*/>)", p)).splitlines()]
check("report: the lines of the lists", [line for line in lines if line.startswith("- Sporządzono wykaz")], [
    "- Sporządzono wykaz zmian danych ewidencyjnych punktów granicznych dla działki " + PARCEL,
    "- Sporządzono wykaz zmian danych ewidencyjnych budynku %s na działce %s" % (SHARED, PARCEL),
    "- Sporządzono wykaz zmian danych ewidencyjnych dla nowego budynku na działce " + PARCEL])
check("report: no warning of a building's parcel", "brak działki budynku" in proc.stdout + proc.stderr, False)

# --- the contents of the demo's operat ------------------------------------------
# The demo's job (809/2 divided into 809/3 and 809/4, a new building on
# 809/3) with its register file as the GML before the division, so that
# the land-change workbooks are made: my reading of its files.
demo_root = ET.parse(os.path.join(EXAMPLES, "demo", "zasob-nowy.gml")).getroot()
demo_new = [b for b in demo_root.iter("{%s}EGB_Budynek" % EGB) if not ended(b)]
demo_base_locals = {local_id(b) for b in ET.parse(os.path.join(EXAMPLES, "demo", "zasob.gml")).getroot()
                    .iter("{%s}EGB_Budynek" % EGB)}
(demo_house,) = [b for b in demo_new if local_id(b) not in demo_base_locals]
DEMO_HOUSE_ID = demo_house.findtext("egb:idBudynku", namespaces=NS).strip()
demo = os.path.join(WORK, "demo.sqlite")
demo_files = os.path.join(EXAMPLES, "demo")
run("project", "init", demo, "--gml", os.path.join(demo_files, "zasob.gml"),
    "--stan-nowy", os.path.join(demo_files, "zasob-nowy.gml"), "--przed-podzialem", os.path.join(demo_files, "zasob.gml"),
    "--mapping", "auto", "--txt", os.path.join(demo_files, "pomiar.txt"), "--subject", "809/1, 809/2",
    "--folder", os.path.join(WORK, "operat-demo"), "--set", "numer_zgloszenia=GK.6640.1.2024",
    "--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb 0012")
with sqlite3.connect(demo) as con:
    demo_parcels = dict(con.execute("SELECT numer_dzialki, id FROM dzialki WHERE projekt_id = 1").fetchall())
    demo_stored = json.loads(con.execute("SELECT gml_stan_nowy_buildings FROM projekty WHERE id = 1").fetchone()[0])
(house_idx,) = [i for i, b in enumerate(demo_stored) if b.get("id") == DEMO_HOUSE_ID]
D = ["--data-dokumentu", "10.05.2024"]
run("document", "okladka", "--project", demo, "--save", *D)
run("document", "wzde-punkty", "--project", demo, "--dzialki", str(demo_parcels["809/1"]), "--save", *D)
workbooks = run("document", "wykaz-gruntowy", "--project", demo, "--save")
groups = [line.split(": ", 2)[2] for line in workbooks.stderr.splitlines()
          if line.startswith("kalviron document wykaz-gruntowy: Wykaz zmian gruntowych ")]
check("the workbooks: the division of 809/2, the general group", groups,
      ["dzialka 809/2", "grupa ogólna (działki bez podziału)"])
run("document", "wzde-budynek", "--project", demo, "--spec", write_json("dom.json", {"typ": "nowy", "idx": house_idx}),
    "--save", *D)
sketch = write_text("szkic-polowy-809.pdf", "%PDF-1.4\n%%EOF\n")
run("catalogue", "--project", demo, "import", sketch, "--name", "Szkic polowy")
run("document", "sprawozdanie", "--project", demo, "--data", write_json("dane-demo.json", dict(report, pliki_bazy=[
    "zasob.gml"])), "--out", os.path.join(WORK, "sprawozdanie-demo.docx"), "--save")
EXPECTED = ["Okładka",
            "Wykaz zmian danych ewidencyjnych punktów (działka 809/1)",
            "Wykaz zmian gruntowych (działka 809/2)",
            "Wykaz zmian gruntowych (grupa ogólna)",
            "Wykaz zmian danych ewidencyjnych budynku (budynek %s)" % DEMO_HOUSE_ID,
            "szkic-polowy-809.pdf",
            "Sprawozdanie techniczne",
            "Spis treści"]


def contents(*extra):
    out = os.path.join(WORK, "spis.docx")
    run("document", "spis-tresci", "--project", demo, "--out", out, *D, *extra)
    return [r[:2] for r in docx_table(out)[1:]]


numbered = [[str(i + 1), name] for i, name in enumerate(EXPECTED)]
check("contents being saved: each document by title and subject, itself last", contents("--save"), numbered)
check("contents again: the saved contents at their place", contents(), numbered)
with sqlite3.connect(demo) as con:
    names = [n for (n,) in con.execute("SELECT nazwa FROM operat_dokumenty ORDER BY id")]
check("the catalogue keeps the stored names", names, [
    "Okładka", "Wykaz zmian danych ewidencyjnych punktów (działka ID=%d)" % demo_parcels["809/1"],
    "Wykaz zmian gruntowych 1.xlsx", "Wykaz zmian gruntowych 2.xlsx",
    "Wykaz zmian danych ewidencyjnych budynku (budynek nr %d stanu nowego)" % house_idx, "Szkic polowy",
    "Sprawozdanie techniczne", "Spis treści"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: budynek %s na działce %s" % (OLD_LOCAL, PARCEL))
