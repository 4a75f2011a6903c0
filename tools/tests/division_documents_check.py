#!/usr/bin/env python3
"""End to end on a division made from the EGiB sample: the current version of
parcel 809/1 is cut by hand along the chord between its first and fifth
vertex into 809/3 and 809/4 (the register areas 0.1928 and 0.0492 ha, each
keeping the parcel's one land-use row of 1 ha, which the sample's parcels
carry beside areas of a fraction of a hectare).  `kalviron project init`
seeds the project with subject parcels 809/1, 810/3 and 811, a parcel
mapping and the survey date; then:

- `document wykaz-gruntowy`: one workbook for "dzialka 809/1" holding 809/3
  and 809/4 alone, one general workbook of 810/3 and 811, and a warning for
  every parcel whose land-use sum differs from its area, against this
  script's own reading of the files;
- `document wzde-dzialki --save` and `document wzde-budynek --save` store the
  metadata the technical report reads, and the report states the project's
  survey date and names every parcel of the parcel list;
- `document wzde-dzialka-rysunek` warns of the rows of 809/1, and
  `document wzde-podzial-rysunek` leaves the footer row ("Sporz...") last.

  division_documents_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sqlite3
import sys
from decimal import Decimal

try:
    import docx  # python3-docx
    import openpyxl
except ImportError:
    print("python3-docx lub python3-openpyxl nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
from command_check import check, failures, run, start  # noqa: E402
start(KALVIRON, WORK)

PARCEL = "061304_5.0012.809/1"
SUBJECT = ["809/1", "810/3", "811"]
HALVES = {"809/3": "0.1928", "809/4": "0.0492"}
WARNING = "[OPERAT] UWAGA: dzialka "


def write(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def write_json(name, value):
    return write(name, json.dumps(value, ensure_ascii=False))


def parcel_blocks(text):
    return list(re.finditer(r"<egb:EGB_DzialkaEwidencyjna\b.*?</egb:EGB_DzialkaEwidencyjna>", text, re.S))


def divided(text):
    """The sample with the current 809/1 replaced by its two halves."""
    blocks = [m for m in parcel_blocks(text)
              if "<egb:idDzialki>" + PARCEL + "<" in m.group(0) and "koniecWersjaObiekt" not in m.group(0)]
    assert len(blocks) == 1, len(blocks)
    block = blocks[0]
    original = block.group(0)
    local_id = re.search(r"<egb:lokalnyId>([^<]*)</egb:lokalnyId>", original).group(1)
    polygon_id = re.search(r'<gml:Polygon gml:id="([^"]*)"', original).group(1)
    pos = re.search(r"<gml:posList[^>]*>(.*?)</gml:posList>", original, re.S)
    numbers = pos.group(1).split()
    ring = [(numbers[i], numbers[i + 1]) for i in range(0, len(numbers), 2)][:-1]
    assert len(ring) == 8, ring
    rings = {"809/3": ring[0:5] + ring[0:1], "809/4": ring[4:] + ring[0:1] + ring[4:5]}
    area = re.search(r"<egb:poleEwidencyjne[^>]*>([^<]*)<", original).group(1)
    parts = []
    for number, half in rings.items():
        suffix = number.split("/")[1]
        part = original.replace(pos.group(1), " ".join(x + " " + y for x, y in half))
        part = part.replace(local_id, local_id[:-1] + suffix)
        part = part.replace(PARCEL + "<", PARCEL[:-1] + suffix + "<")
        part = part.replace('gml:id="' + polygon_id + '"', 'gml:id="' + polygon_id + "-" + suffix + '"')
        part = part.replace(">" + area + "<", ">" + HALVES[number] + "<")
        parts.append(part)
    return text[:block.start()] + "\n        ".join(parts) + text[block.end():]


def land_use_warnings(path, numbers):
    """The warnings due for the current versions of `numbers` in the file
    (own reading): the sum of the land-use rows against the register area,
    at odds beyond half a unit of the area's last written decimal."""
    out = []
    for m in parcel_blocks(open(path, encoding="utf-8").read()):
        block = m.group(0)
        number = re.search(r"<egb:idDzialki>[^<]*\.([^.<]*)<", block).group(1)
        if number not in numbers or "koniecWersjaObiekt" in block:
            continue
        area = re.search(r"<egb:poleEwidencyjne[^>]*>([^<]*)<", block).group(1).strip()
        rows = [Decimal(a) for a in re.findall(
            r"<egb:EGB_Klasouzytek>.*?<egb:powierzchnia[^>]*>([^<]*)<", block, re.S)]
        places = len(area.split(".")[1]) if "." in area else 4
        if abs(sum(rows) - Decimal(area)) > Decimal(1).scaleb(-places) / 2:
            out.append("%s%s - suma klasouzytkow %.4f ha rozni sie od pola ewidencyjnego %.4f ha"
                       % (WARNING, number, sum(rows), Decimal(area)))
    return out


def warnings_of(proc):
    """The land-use warnings among the console lines the command printed."""
    return sorted(line for line in (proc.stdout + proc.stderr).splitlines() if line.startswith(WARNING))


def table_rows(path):
    return [[cell.text for cell in row.cells] for row in docx.Document(path).tables[0].rows]


def document_text(path):
    document = docx.Document(path)
    out = [p.text for p in document.paragraphs]
    for table in document.tables:
        for row in table.rows:
            out.extend(cell.text for cell in row.cells)
    return "\n".join(out)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
new_state = write("stan_nowy.gml", divided(open(sample, encoding="utf-8").read()))
mapping = write_json("mapowanie.json", {"809/1": ["809/3", "809/4"], "810/3": ["810/3"], "811": ["811"]})
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", sample, "--stan-nowy", new_state, "--przed-podzialem", sample,
    "--subject", ",".join(SUBJECT), "--mapping", mapping, "--set", "data_pomiaru=2023-03-10",
    "--set", "numer_zgloszenia=GN.6640.21.2026", "--set", "zgl_kierownik=Jan Kowalski",
    "--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012",
    "--set", "zgl_wykonawca_nazwa=Geo-Test", "--set", "zgl_cel=wznowienie znaków granicznych")
with sqlite3.connect(db) as connection:
    ids = dict(connection.execute("SELECT numer_dzialki, id FROM dzialki WHERE czy_przedmiotowa = 1").fetchall())
    building = connection.execute("SELECT id FROM budynki ORDER BY id LIMIT 1").fetchone()[0]
check("dzialki przedmiotowe", sorted(ids), sorted(SUBJECT))
parcel_ids = [ids[n] for n in SUBJECT]

# The land-change list: the division's own workbook, then the general one.
out_dir = os.path.join(WORK, "wykazy")
proc = run("document", "wykaz-gruntowy", "--project", db, "--out-dir", out_dir)
check("wyniki wykazow", proc.stdout.splitlines(),
      [os.path.join(out_dir, "wykaz_zmian_gruntowych_%d.xlsx" % n) for n in (1, 2)])
check("etykiety wykazow", [line for line in proc.stderr.splitlines() if line.startswith("kalviron document wykaz-")],
      ["kalviron document wykaz-gruntowy: %s: %s" % (os.path.join(out_dir, "wykaz_zmian_gruntowych_%d.xlsx" % n), label)
       for n, label in ((1, "dzialka 809/1"), (2, "grupa ogólna (działki bez podziału)"))])
named = re.compile(r"(?<![\d/])(809/[1-4]|810/3|811)(?![\d/])")
for n, (old, new) in enumerate([(["809/1"], ["809/3", "809/4"]), (["810/3", "811"], ["810/3", "811"])], 1):
    book = openpyxl.load_workbook(os.path.join(out_dir, "wykaz_zmian_gruntowych_%d.xlsx" % n))
    cells = [str(c.value) for sheet in book.worksheets for row in sheet.iter_rows() for c in row
             if c.value is not None]
    check("dzialki wykazu %d" % n, sorted({m for c in cells for m in named.findall(c)}), sorted(set(old + new)))
expected = sorted(land_use_warnings(sample, {"809/1", "810/3", "811"}) +
                  land_use_warnings(new_state, {"809/3", "809/4", "810/3", "811"}))
check("ostrzezenia sumy klasouzytkow wykazu (po jednym na dzialke)", len(expected), 7)
check("ostrzezenia wykazu gruntowego", warnings_of(proc), expected)

# The parcel change list, stored with the ids of its parcels.
run("document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(map(str, parcel_ids)), "--save",
    "--out", os.path.join(WORK, "wzde_dzialki.docx"))
building_spec = write_json("budynek.json", {"typ": "baza", "id": building})
run("document", "wzde-budynek", "--project", db, "--spec", building_spec, "--save")
with sqlite3.connect(db) as connection:
    stored = dict(connection.execute("SELECT typ_dokumentu, metadane_json FROM operat_dokumenty").fetchall())
parcel_meta = json.loads(stored["wzde_dzialka"])
building_meta = json.loads(stored["wzde_budynek"])
check("metadane wykazu dzialek", parcel_meta.get("dzialki_id"), parcel_ids)
check("metadane wykazu budynku", {k: building_meta.get(k) for k in ("typ", "budynki_id")},
      {"typ": "baza", "budynki_id": [building]})

# The report: the survey date of the project, every parcel of the list.
report = os.path.join(WORK, "sprawozdanie.docx")
data = {"typ_pomiaru": "ogolne", "pliki_bazy": ["dane-EGiB.gml"], "opis_prac": "Podział działki.",
        "data_zakonczenia": "2023-03-20", "mdcp_granice_zgodne": True, "bez_zmian": True}
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("dane.json", data), "--out", report)
check("bez ostrzezenia o dacie pomiaru", [l for l in proc.stdout.splitlines() if "daty pomiaru" in l], [])
text = document_text(report)
check("data pomiaru z projektu", "10.03.2023" in text, True)
check("wiersz wykazu dzialek",
      "- Sporządzono wykaz zmian danych ewidencyjnych dla działek 809/1, 810/3, 811" in text, True)
check("wiersz wykazu budynku", "- Sporządzono wykaz zmian danych ewidencyjnych budynku " in text, True)
# A date in the report data stays the report's.
data["data_pomiaru"] = "11.03.2023"
run("document", "sprawozdanie", "--project", db, "--data", write_json("dane2.json", data), "--out", report)
check("data pomiaru z danych", ("11.03.2023" in document_text(report), "10.03.2023" in document_text(report)),
      (True, False))

# The lists from the drawing's change records.
attrs = {"numer_dzialki": "809/1", "identyfikator_dzialki": PARCEL, "pole_ewidencyjne": "0.2420"}
hectare = [{"ofu": "R", "ozu": "R", "ozk": "VI", "powierzchnia_ha": 1.0}]
change = write_json("zmiana.json", {"status": "modified", "numer": "809/1", "old_attributes": attrs,
                                    "new_attributes": attrs})
proc = run("document", "wzde-dzialka-rysunek", "--project", db, "--change", change,
           "--landuse-old", write_json("ku.json", hectare), "--landuse-new", write_json("ku2.json", hectare),
           "--out", os.path.join(WORK, "wzde_rysunek.docx"))
check("ostrzezenia wykazu z rysunku", warnings_of(proc),
      [WARNING + "809/1 - suma klasouzytkow 1.0000 ha rozni sie od pola ewidencyjnego 0.2420 ha"] * 2)
children = [{"status": "new", "numer": n, "new_attributes": {"numer_dzialki": n, "identyfikator_dzialki":
                                                             PARCEL[:-1] + n[-1], "pole_ewidencyjne": a}}
            for n, a in HALVES.items()]
division = os.path.join(WORK, "wzde_podzial.docx")
run("document", "wzde-podzial-rysunek", "--project", db, "--parent", write_json("p.json", {
    "status": "deleted", "numer": "809/1", "new_attributes": attrs}), "--children", write_json("c.json", children),
    "--out", division)
rows = table_rows(division)
check("stopka ostatnim wierszem", "Sporz" in "".join(rows[-1]), True)
check("dzialki podzialu nad stopka", [n for n in ("809/1", "809/3", "809/4")
                                      if any(n in "".join(r) for r in rows[:-1])], ["809/1", "809/3", "809/4"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("OK")
