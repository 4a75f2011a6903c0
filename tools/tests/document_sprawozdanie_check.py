#!/usr/bin/env python3
"""End to end: `kalviron project init` seeds a project from the EGiB sample
with two subject parcels of precinct 061304_5.0012, `kalviron document
sprawozdanie` writes its technical report from a report-data file, and
python-docx reads it back: no placeholder left, the parcel numbers, the file
names, the control sentence, the description and the boundary-point sentence
where they belong; LibreOffice converts it headless to PDF.  Then the
comparison-map check and the command's errors.

  document_sprawozdanie_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "dossier_core", "tests"))
import documents_check  # noqa: E402

try:
    import docx  # python3-docx
except ImportError:
    print("python3-docx nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
SUBJECT = ["1056/1", "1057/1"]
FILES = ["dane-EGiB.gml", "pomiar_2026-03-05.txt", "mapa.kcd"]
from command_check import check, failures, run, start, write_json  # noqa: E402
start(KALVIRON, WORK)


def texts(document):
    """Every paragraph text of the body and of each table cell (once per cell)."""
    out = [p.text for p in document.paragraphs]
    for table in document.tables:
        for row in table.rows:
            seen = set()
            for cell in row.cells:
                if id(cell._tc) not in seen:
                    seen.add(id(cell._tc))
                    out.extend(p.text for p in cell.paragraphs)
    return out


def row_after(document, text):
    """The row below the one holding `text`."""
    for table in document.tables:
        rows = list(table.rows)
        for i, row in enumerate(rows[:-1]):
            if any(text in cell.text for cell in row.cells):
                return rows[i + 1]
    raise SystemExit("brak wiersza pod wierszem z tekstem %r" % text)


def row_with(document, text):
    for table in document.tables:
        for row in table.rows:
            if any(text in cell.text for cell in row.cells):
                return row
    raise SystemExit("brak wiersza z tekstem %r" % text)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", sample, "--subject", ",".join(SUBJECT),
    "--set", "numer_zgloszenia=GN.6640.21.2026", "--set", "zgl_kierownik=Jan Kowalski",
    "--set", "kierownik_nr_upr=12345", "--set", "zgl_cel=mapa do celów projektowych",
    "--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012",
    "--set", "zgl_wykonawca_nazwa=Geo-Test <Sp. z o.o.>", "--set", "zgl_data=2026-02-16")
with sqlite3.connect(db) as connection:
    rows = connection.execute("SELECT numer_dzialki FROM dzialki WHERE czy_przedmiotowa = 1 ORDER BY id").fetchall()
order = [r[0] for r in rows]
check("dzialki przedmiotowe", sorted(order), sorted(SUBJECT))

# The goal is a map for design purposes and no comparison map was made: the
# check asks the surveyor, and the report is refused until "bez_zmian" is set.
proc = run("document", "sprawozdanie", "--project", db, "--check-map", expect=1)
check("pytanie po sprawdzeniu mapy", "Wygenerować sprawozdanie bez mapy porównania" in proc.stdout, True)

OPIS = "Pomierzono budynek & ogrodzenie <nowe> wzdłuż granicy działek."
data = {
    "typ_pomiaru": "osnowa",
    "nr_punktu_osnowy": "1203",
    "pliki_bazy": FILES,
    "opis_prac": "  " + OPIS + "\n",
    "data_pomiaru": "05.03.2026",
    "data_zakonczenia": "2026-03-09",
    "inne_osoby": "Anna Nowak, Piotr Lis",
    "bez_zmian": True,
    "mdcp_granice_zgodne": True,
}
out = os.path.join(WORK, "sprawozdanie.docx")
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("dane.json", data), "--out", out,
           "--json")
warnings = json.loads(proc.stdout)
check("ostrzezenia jako lista tekstow", all(isinstance(w, str) for w in warnings), True)
check("wiersz konsoli na standardowym bledzie", "[SPRAWOZDANIE] Wygenerowano sprawozdanie techniczne" in proc.stderr,
      True)

document = docx.Document(out)
all_texts = texts(document)
joined = "\n".join(all_texts)
check("brak zmiennych w nawiasach", [t for t in all_texts if re.search(r"[{}]", t)], [])
check("brak wariantow LUB", [t for t in all_texts if "LUB" in t], [])
check("dzialki w kolejnosci id", ", ".join(order) in joined, True)
check("zgloszenie", "GN.6640.21.2026" in joined, True)
check("data zgloszenia z projektu", "16.02.2026" in joined, True)
check("data dokumentu z daty zakonczenia", "09.03.2026" in joined, True)
check("wykonawca jako tekst", "Geo-Test <Sp. z o.o.>" in joined, True)

files_cell = row_with(document, "Materiały wykorzystane").cells[-1]
check("pliki w wierszach", files_cell.text.endswith("\n".join(FILES)), True)

control_cell = row_with(document, "Pomiar kontrolny").cells[-1]
control = [p.text for p in control_cell.paragraphs if p.text]
check("jedno zdanie o pomiarze kontrolnym", len(control), 1)
check("zdanie o punkcie osnowy", control[0].startswith("Pomiar kontrolny wykonano na punkcie osnowy"), True)
check("numer punktu osnowy", "1203" in control[0], True)

# The description fills a cell as wide as the table, under its heading.
description_row = row_after(document, "Opis przebiegu i wyników wykonanych prac geodezyjnych")
check("opis w jednej komorce na cala szerokosc", len({id(c._tc) for c in description_row.cells}), 1)
description = description_row.cells[0].text
check("opis prac uzytkownika", OPIS in description, True)
check("data pomiaru w opisie", "05.03.2026" in description, True)
check("zdanie kontrolne w opisie", control[0] in description, True)
check("zdanie o braku zmian", "nie wykazało zmian" in description, True)

persons = row_with(document, "Imiona i nazwiska innych osób")
check("inne osoby", [c.text for c in persons.cells][-1], "Anna Nowak, Piotr Lis")
anchor = [t for t in all_texts if "przydatność do dalszego wykorzystania" in t]
# A survey without changes lists no comparison map, and the leader's licence
# number stands once on each line that names it.
check("bez mapy porownania w spisie", [t for t in all_texts if "Mapa porównania" in t], [])
check("numer uprawnien raz", [t for t in all_texts if t.count("12345") > 1], [])
check("zdanie MDCP dla dwoch dzialek", len(anchor) == 1 and "Punkty graniczne działek przedmiotowych spełniają" in
      anchor[0], True)

soffice = shutil.which("soffice") or shutil.which("libreoffice")
if soffice:
    documents_check.convert_with_libreoffice(os.path.join(WORK, "pdf"), [out])

# The kind the report planner gives: a control measurement on a first-group
# detail, whose sentence asks the report outline whether the record lies on
# a boundary point.
detail = dict(data)
detail.update({
    "typ_pomiaru": "szczegol",
    "nr_punktu_kontrolnego": "501",
    "rodzaj_szczegolu": "narożnik budynku",
    "pomiary_kontrolne": [{"pikieta_nr": "501", "pikieta_x": 5000.10, "pikieta_y": 6000.20, "pikieta_h": 101.00,
                           "gml_kod": "BUBD", "gml_x": 5000.05, "gml_y": 6000.16, "gml_h": 100.97}],
})
detail_out = os.path.join(WORK, "sprawozdanie_szczegol.docx")
run("document", "sprawozdanie", "--project", db, "--data", write_json("szczegol.json", detail), "--out", detail_out)
detail_control = [p.text for p in row_with(docx.Document(detail_out), "Pomiar kontrolny").cells[-1].paragraphs if p.text]
check("jedno zdanie o szczegole", len(detail_control), 1)
check("zdanie o szczegole I grupy", detail_control[:1] and detail_control[0].startswith(
    "Pomiar kontrolny wykonano na jednoznacznie zidentyfikowanym szczególe terenowym I grupy dokładnościowej"), True)
check("pikieta w zdaniu o szczegole", detail_control[:1] and "(pikieta nr 501)" in detail_control[0], True)
# Any other kind of survey takes the detail's sentence, and says so; the
# detail's own kind says nothing of it.
KIND_WARNING = "Ostrzeżenie: typ_pomiaru \u201e%s\u201d to nie ogolne ani osnowa: użyto zdania o pomiarze kontrolnym szczegółu"
for kind, told in (("szczegol", False), ("GNSS RTN", True), ("Ogolne", True), ("", True)):
    other_out = os.path.join(WORK, "sprawozdanie_inny.docx")
    proc = run("document", "sprawozdanie", "--project", db, "--data",
               write_json("inny.json", dict(detail, typ_pomiaru=kind)), "--out", other_out)
    check("typ %r: zdanie o szczegole" % kind,
          [p.text for p in row_with(docx.Document(other_out), "Pomiar kontrolny").cells[-1].paragraphs if p.text],
          detail_control)
    check("typ %r: ostrzeżenie" % kind, [line for line in proc.stderr.splitlines() if "typ_pomiaru" in line],
          [KIND_WARNING % kind] if told else [])

# The document date of the run, as for every kind, when the report data
# give no end date of the work.
dated = dict(data)
del dated["data_zakonczenia"]
dated_out = os.path.join(WORK, "sprawozdanie_data.docx")
run("document", "sprawozdanie", "--project", db, "--data", write_json("data.json", dated), "--out", dated_out,
    "--data-dokumentu", "01.04.2026")
check("data dokumentu z opcji", [c.text for c in row_with(docx.Document(dated_out), "Data sporządzenia").cells][-1],
      "01.04.2026")

# Errors: a missing key and a malformed file are named, exit 1, and the
# report already written stays; bad arguments exit 2.
with open(out, "rb") as f:
    before = f.read()
missing = dict(data)
del missing["pliki_bazy"]
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("brak.json", missing), "--out", out,
           expect=1)
check("brak klucza", "brak.json: brak pola \u201epliki_bazy\u201d" in proc.stderr, True)
bad = os.path.join(WORK, "zly.json")
with open(bad, "w", encoding="utf-8") as f:
    f.write("{\"typ_pomiaru\": ")
proc = run("document", "sprawozdanie", "--project", db, "--data", bad, "--out", out, expect=1)
check("zly plik", "zly.json" in proc.stderr, True)
wrong_kind = dict(data)
wrong_kind["pliki_bazy"] = "dane-EGiB.gml"
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("rodzaj.json", wrong_kind), "--out", out,
           expect=1)
check("wartosc zlego rodzaju z kluczem",
      "rodzaj.json: pole \u201epliki_bazy\u201d musi być listą, a jest: tekst 'dane-EGiB.gml'" in proc.stderr, True)
check("wartosc zlego rodzaju bez angielskiego", "expected" in proc.stderr, False)
wrong_count = dict(data)
wrong_count["liczba_przedmiotowych"] = "dwa"
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("liczba.json", wrong_count), "--out",
           out, expect=1)
check("liczba dzialek z kluczem", "liczba.json: pole \u201eliczba_przedmiotowych\u201d musi być liczbą całkowitą od 0 "
      "do 1000000, a jest: tekst 'dwa'" in proc.stderr, True)
check("liczba dzialek bez angielskiego", "invalid literal" in proc.stderr, False)
without_change = dict(data)
del without_change["bez_zmian"]
proc = run("document", "sprawozdanie", "--project", db, "--data", write_json("mdcp.json", without_change), "--out",
           out, expect=1)
check("brak mapy porownania", "mapę porównania z terenem" in proc.stderr, True)
with open(out, "rb") as f:
    check("plik po nieudanych wywolaniach", f.read() == before, True)
run("document", "sprawozdanie", "--project", db, expect=2)
run("document", "sprawozdanie", "--data", "dane.json", expect=2)
run("document", "sprawozdanie", "--project", db, "--data", "dane.json", "--zle", expect=2)
run("document", "sprawozdanie", "--project", db, "--data", "dane.json", "--id", "x", expect=2)
run("document", "sprawozdanie", "--project", db, "--data", "dane.json", "--data-dokumentu", expect=2)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("sprawozdanie: OK" + ("" if soffice else " (bez LibreOffice)"))
# Without LibreOffice the conversion to PDF was not checked: skipped, not passed.
sys.exit(0 if soffice else 77)
