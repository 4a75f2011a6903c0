#!/usr/bin/env python3
"""End to end on the small hand-written register of tools/tests/data, its
new state given a new building on parcel 103 (written here): the table of
contents lists what the project's catalogue holds (the template's rows and a
warning while it holds nothing; then each stored document once, in the
order saved, by its kind's title and subject, a new version of the cover
no second row, the contents themselves last), and the technical
report names the parcel of each stored list: a drawing parcel list of 103
and a drawing division of 102 (neither the first subject parcel 101), and
the new building's list (103, as the new-state register links it).

  operat_contents_check.py KALVIRON DATA_DIR WORK_DIR
"""
import json
import os
import shutil
import sqlite3
import sys

try:
    import docx  # python3-docx
    from docx.enum.text import WD_ALIGN_PARAGRAPH
except ImportError:
    print("python3-docx nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, DATA, WORK = sys.argv[1:4]
from command_check import check, failures, run, start, write_json  # noqa: E402
start(KALVIRON, WORK)

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
base_gml = os.path.join(DATA, "operat_stan_bazowy.gml")
txt = os.path.join(DATA, "operat_pomiar.txt")

# The new state with a house on 103, which had none: its outline inside
# 103 (x 5724040-5724060), its register link to 103's gml:id.
NEW_HOUSE = "061304_5.0012.103_BUD.1"
house = (
    '<gml:featureMember><egb:EGB_Budynek gml:id="PL.PZGiK.9999.EGiB_B-103_BUD.1_2025-03-01T09-00-00">'
    '<egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>B-103_BUD.1</egb:lokalnyId>'
    '<egb:przestrzenNazw>PL.PZGiK.9999.EGiB</egb:przestrzenNazw><egb:wersjaId>2025-03-01T09:00:00</egb:wersjaId>'
    '</egb:EGB_IdentyfikatorIIP></egb:idIIP>'
    '<egb:startObiekt>2025-03-01T09:00:00</egb:startObiekt>'
    '<egb:startWersjaObiekt>2025-03-01T09:00:00</egb:startWersjaObiekt>'
    '<egb:idBudynku>%s</egb:idBudynku>'
    '<egb:geometria><gml:MultiSurface gml:id="G-90" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">'
    '<gml:surfaceMember><gml:Polygon gml:id="G-91" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">'
    '<gml:exterior><gml:LinearRing><gml:posList srsDimension="2">5724045.00 8430020.00 5724055.00 8430020.00 '
    '5724055.00 8430030.00 5724045.00 8430030.00 5724045.00 8430020.00</gml:posList></gml:LinearRing>'
    '</gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface></egb:geometria>'
    '<egb:rodzajWgKST>110</egb:rodzajWgKST><egb:liczbaKondygnacjiNadziemnych>1</egb:liczbaKondygnacjiNadziemnych>'
    '<egb:liczbaKondygnacjiPodziemnych>0</egb:liczbaKondygnacjiPodziemnych><egb:powZabudowy uom="m2">100</egb:powZabudowy>'
    '<egb:dzialkaZabudowana xlink:href="PL.PZGiK.9999.EGiB_D-103_2025-03-01T09-00-00"/></egb:EGB_Budynek>'
    '</gml:featureMember>\n' % NEW_HOUSE)
with open(os.path.join(DATA, "operat_stan_nowy.gml"), encoding="utf-8") as f:
    new_text = f.read()
check("stan nowy: koniec kolekcji", new_text.count("</gml:FeatureCollection>"), 1)
new_gml = os.path.join(WORK, "stan_nowy_z_domem.gml")
with open(new_gml, "w", encoding="utf-8") as f:
    f.write(new_text.replace("</gml:FeatureCollection>", house + "</gml:FeatureCollection>"))

SETS = ["--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012",
        "--set", "numer_zgloszenia=GN.6640.1.2025", "--set", "zgl_wykonawca_nazwa=Geo-Test",
        "--set", "zgl_kierownik=Jan Kowalski", "--set", "kierownik_nr_upr=12345",
        "--set", "zgl_cel=aktualizacja operatu"]
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", base_gml, "--stan-nowy", new_gml, "--przed-podzialem", base_gml,
    "--mapping", "auto", "--txt", txt, "--subject", "101,102,103", "--folder", os.path.join(WORK, "operat"), *SETS)
with sqlite3.connect(db) as connection:
    ids = dict(connection.execute("SELECT numer_dzialki, id FROM dzialki").fetchall())
    first_subject = connection.execute(
        "SELECT numer_dzialki FROM dzialki WHERE czy_przedmiotowa = 1 ORDER BY id").fetchone()[0]
    (buildings,) = connection.execute("SELECT gml_stan_nowy_buildings FROM projekty").fetchone()
check("pierwsza dzialka przedmiotowa", first_subject, "101")
house_idx = [b.get("id") for b in json.loads(buildings)].index(NEW_HOUSE)
D = "06.05.2025"


def contents(*extra):
    """The rows (number, name, page) of the contents and the run's standard error."""
    out = os.path.join(WORK, "spis.docx")
    proc = run(*extra, "document", "spis-tresci", "--project", db, "--out", out, "--data-dokumentu", D)
    table = docx.Document(out).tables[0]
    rows = [tuple(c.text for c in r.cells) for r in table.rows]
    return rows, table, proc.stderr


EMPTY = "katalog dokumentów operatu jest pusty, wpisano wiersze szablonu."
HEADER = ("Lp.", "Nazwa dokumentu", "Strona")
# Nothing stored: the template's rows as they stand, the notification's
# number and the coordinate system (zone 8 of PL-2000 by the eastings
# 8430000 of the register) filled in, and a warning, kept by -q.
rows, _, err = contents("-q")
check("spis pusty: wiersze szablonu", rows, [HEADER] + [(str(i + 1), name, "") for i, name in enumerate([
    "Okładka", "Spis treści", "Sprawozdanie techniczne", "Kopia zgłoszenia pracy geodezyjnej nr GN.6640.1.2025",
    "Szkic polowy", "Wykaz współrzędnych punktów granicznych (PL-2000/8)",
    "Wykaz zmian danych ewidencyjnych dotyczących działki", "Mapa z projektem podziału"])])
check("spis pusty: ostrzezenie pod -q", [line for line in err.splitlines() if EMPTY in line],
      ["Spis treści projektu 1: " + EMPTY])

# A cover, a boundary-point list under a name of its own, the land-change
# workbooks (one per group), then the cover once more: a new version.
run("document", "okladka", "--project", db, "--save", "--data-dokumentu", D)
run("document", "wzde-punkty", "--project", db, "--dzialki", str(ids["103"]), "--save", "--nazwa", "Punkty graniczne",
    "--data-dokumentu", D)
run("document", "wykaz-gruntowy", "--project", db, "--save", "--out-dir", os.path.join(WORK, "grunt"))
run("document", "okladka", "--project", db, "--save", "--data-dokumentu", D)
with sqlite3.connect(db) as connection:
    stored = connection.execute("SELECT typ_dokumentu, nazwa FROM operat_dokumenty ORDER BY id").fetchall()
check("katalog", stored, [("okladka", "Okładka"),
                          ("wzde_punkt", "Punkty graniczne (działka ID=%d)" % ids["103"]),
                          ("wykaz_gruntowy", "Wykaz zmian gruntowych 1.xlsx"),
                          ("wykaz_gruntowy", "Wykaz zmian gruntowych 2.xlsx")])
# Each row by its kind's title and subject, whatever the stored name; the
# contents themselves last, where their save would put them.
saved = [("1", "Okładka", ""), ("2", "Wykaz zmian danych ewidencyjnych punktów (działka 103)", ""),
         ("3", "Wykaz zmian gruntowych (działka 101)", ""), ("4", "Wykaz zmian gruntowych (grupa ogólna)", ""),
         ("5", "Spis treści", "")]
rows, table, err = contents()
check("spis: dokumenty katalogu", rows, [HEADER] + saved)
check("spis: bez ostrzezenia", [line for line in err.splitlines() if EMPTY in line], [])
# The template's layout: the number centred, the widths of its columns.
check("spis: Lp. wysrodkowane", [r.cells[0].paragraphs[0].alignment for r in table.rows[1:]],
      [WD_ALIGN_PARAGRAPH.CENTER] * len(saved))
check("spis: szerokosci", [[c.width for c in r.cells] for r in table.rows[1:]],
      [[c.width for c in table.rows[1].cells]] * len(saved))
# The contents stored in turn keep their row, once.
run("document", "spis-tresci", "--project", db, "--save", "--data-dokumentu", D)
rows, _, _ = contents()
check("spis: ze spisem", rows, [HEADER] + saved)

# The report: each list names its own parcel.
uses = [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": "0.2000"}]


def attrs(nr, area):
    return {"numer_dzialki": nr, "identyfikator_dzialki": "061304_5.0012." + nr, "pole_ewidencyjne": area}


change = {"status": "modified", "numer": "103", "old_attributes": attrs("103", "0.2000"),
          "new_attributes": attrs("103", "0.2020"), "powierzchnia_stara": "0.2000", "powierzchnia_nowa": "0.2020"}
proc = run("document", "wzde-dzialka-rysunek", "--project", db, "--change", write_json("zmiana.json", change),
           "--landuse-old", write_json("ku.json", uses), "--save", "--json", "--data-dokumentu", D)
parent = {"status": "modified", "numer": "102", "old_attributes": attrs("102", "0.2000"),
          "new_attributes": attrs("102", "0.2000"), "powierzchnia_stara": "0.2000"}
children = [{"status": "new", "numer": s, "old_attributes": {}, "new_attributes": attrs(s, "0.1000"),
             "powierzchnia_nowa": "0.1000"} for s in ("102/1", "102/2")]
run("document", "wzde-podzial-rysunek", "--project", db, "--parent", write_json("rodzic.json", parent),
    "--children", write_json("dzieci.json", children), "--save", "--data-dokumentu", D)
run("document", "wzde-budynek", "--project", db, "--spec", write_json("dom.json", {"typ": "nowy", "idx": house_idx}),
    "--save", "--data-dokumentu", D)
with sqlite3.connect(db) as connection:
    meta = dict(connection.execute("SELECT nazwa, metadane_json FROM operat_dokumenty").fetchall())
check("metadane wzde-dzialka-rysunek",
      json.loads(meta["Wykaz zmian danych ewidencyjnych działki z rysunku (działka 103)"]).get("dzialka_numer"), "103")
check("metadane wzde-podzial-rysunek",
      json.loads(meta["Wykaz zmian danych ewidencyjnych podziału działki z rysunku (podział działki 102)"])
      .get("dzialka_numer"), "102")
check("metadane nowego budynku",
      json.loads(meta["Wykaz zmian danych ewidencyjnych budynku (budynek nr %d stanu nowego)" % house_idx])
      .get("dzialki_budynku"), ["061304_5.0012.103"])

report = {"typ_pomiaru": "osnowa", "nr_punktu_osnowy": "1203", "pliki_bazy": ["operat_stan_bazowy.gml"],
          "opis_prac": "Wznowienie granic i nowy budynek.", "data_pomiaru": "05.03.2025"}
out = os.path.join(WORK, "sprawozdanie.docx")
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("dane.json", report), "--out", out)
# The passage of the lists stands in a table cell (each spanned cell read once).
document = docx.Document(out)
texts = [p.text for p in document.paragraphs]
for table in document.tables:
    seen = []
    for row in table.rows:
        for cell in row.cells:
            if cell._tc not in seen:
                seen.append(cell._tc)
                texts.append(cell.text)
lines = [line.strip() for text in texts for line in text.splitlines() if line.strip().startswith("- Sporządzono wykaz")]
check("sprawozdanie: wykazy", lines, [
    "- Sporządzono wykaz zmian danych ewidencyjnych punktów granicznych dla działki 103",
    "- Sporządzono wykaz zmian danych ewidencyjnych dla działki 103",
    "- Sporządzono wykaz zmian danych ewidencyjnych dla działki 102",
    "- Sporządzono wykaz zmian danych ewidencyjnych dla nowego budynku na działce 103"])
check("sprawozdanie: bez ostrzezenia o dzialce budynku", "brak działki budynku" in proc.stderr, False)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
