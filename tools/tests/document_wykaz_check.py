#!/usr/bin/env python3
"""End to end: `kalviron project init` seeds a project from the EGiB sample
(the base state and the GML before division) and a small new-state GML,
written here, that divides subject parcel 811 into 811/1 and 811/2;
`kalviron document wykaz-gruntowy` writes one workbook, "dzialka 811",
which openpyxl reads back against an own reading of the two files: the
parent's number, identifier, register area and land-use rows on the left,
both successors' on the right, the totals.  LibreOffice Calc converts it to
one landscape A4 page.  Then the argument and input errors of the command.

  document_wykaz_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ET
from decimal import Decimal, ROUND_HALF_EVEN

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "dossier_core", "tests"))
import land_change_check as lc  # noqa: E402

try:
    import openpyxl
except ImportError:
    print("python3-openpyxl nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
EGB = "ewidencjaGruntowIBudynkow:1.0"
NS = {"egb": EGB}

NEW_STATE = """<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="NOWY">
<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id="D811-1">
<egb:startObiekt>2025-01-10T10:00:00</egb:startObiekt>
<egb:idDzialki>061304_5.0012.811/1</egb:idDzialki>
<egb:geometria><gml:Polygon gml:id="G1" srsName="urn:ogc:def:crs:EPSG::2179"><gml:exterior><gml:LinearRing>
<gml:posList>5724146.75 8430837.61 5724151.02 8430817.14 5724063.00 8430811.69 5724060.00 8430833.13
5724146.75 8430837.61</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
<egb:poleEwidencyjne uom="ha">0.1904</egb:poleEwidencyjne>
<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU><egb:OZU>R</egb:OZU><egb:OZK>VI</egb:OZK>
<egb:powierzchnia uom="ha">0.1904</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>
</egb:EGB_DzialkaEwidencyjna></gml:featureMember>
<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id="D811-2">
<egb:startObiekt>2025-01-10T10:00:00</egb:startObiekt>
<egb:idDzialki>061304_5.0012.811/2</egb:idDzialki>
<egb:geometria><gml:Polygon gml:id="G2" srsName="urn:ogc:def:crs:EPSG::2179"><gml:exterior><gml:LinearRing>
<gml:posList>5724060.00 8430833.13 5724063.00 8430811.69 5723979.57 8430806.52 5723975.55 8430828.68
5724060.00 8430833.13</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
<egb:poleEwidencyjne uom="ha">0.1800</egb:poleEwidencyjne>
<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU><egb:OZU>R</egb:OZU><egb:OZK>VI</egb:OZK>
<egb:powierzchnia uom="ha">0.1500</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>
<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>dr</egb:OFU>
<egb:powierzchnia uom="ha">0.0300</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>
</egb:EGB_DzialkaEwidencyjna></gml:featureMember>
</gml:FeatureCollection>
"""


def run(*args, expect=0, cwd=None):
    proc = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=cwd or WORK)
    if proc.returncode != expect:
        raise SystemExit("kalviron %s: kod %d (oczekiwano %d)\n%s%s" % (" ".join(args), proc.returncode, expect,
                                                                       proc.stdout, proc.stderr))
    return proc


def area(text):
    """Four decimals with a comma, rounded from the recorded text."""
    return str(Decimal(text.strip()).quantize(Decimal("0.0001"), rounding=ROUND_HALF_EVEN)).replace(".", ",")


def read_current_parcel(path, identifier):
    """Number, area and land-use rows (label, area) of the current version
    of the parcel `identifier` as its register description records them."""
    for parcel in ET.parse(path).getroot().iter("{%s}EGB_DzialkaEwidencyjna" % EGB):
        if parcel.findtext("egb:idDzialki", namespaces=NS) != identifier:
            continue
        if parcel.find("egb:koniecWersjaObiekt", NS) is not None or parcel.find("egb:koniecObiekt", NS) is not None:
            continue
        rows = []
        for row in parcel.iter("{%s}EGB_Klasouzytek" % EGB):
            ofu = (row.findtext("egb:OFU", default="", namespaces=NS) or "").strip()
            ozu = (row.findtext("egb:OZU", default="", namespaces=NS) or "").strip()
            ozk = (row.findtext("egb:OZK", default="", namespaces=NS) or "").strip()
            label = "%s-%s%s" % (ofu, ozu, ozk) if ozk else ofu
            rows.append((label, row.findtext("egb:powierzchnia", namespaces=NS).strip()))
        return parcel.findtext("egb:poleEwidencyjne", namespaces=NS).strip(), rows
    raise SystemExit("brak biezacej wersji dzialki %s w %s" % (identifier, path))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
new_state = os.path.join(WORK, "stan_nowy.gml")
with open(new_state, "w", encoding="utf-8") as handle:
    handle.write(NEW_STATE)
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", sample, "--stan-nowy", new_state, "--przed-podzialem", sample,
    "--subject", "811")
with sqlite3.connect(db) as connection:
    numer_kw, jrg_nr = connection.execute(
        "SELECT numer_kw, jrg_nr FROM dzialki WHERE czy_przedmiotowa = 1 AND numer_dzialki = '811'").fetchone()

out = os.path.join(WORK, "wykazy")
proc = run("document", "wykaz-gruntowy", "--project", db, "--out-dir", out)
# Standard output: the path of each workbook; the label of its group on standard error.
lc.check("wynik", proc.stdout, os.path.join(out, "wykaz_zmian_gruntowych_1.xlsx") + "\n")
lc.check("etykiety", [line for line in proc.stderr.splitlines() if line.startswith("kalviron document wykaz-gruntowy: ")],
         ["kalviron document wykaz-gruntowy: %s: dzialka 811" % os.path.join(out, "wykaz_zmian_gruntowych_1.xlsx")])
lc.check("pliki", sorted(os.listdir(out)), ["wykaz_zmian_gruntowych_1.xlsx"])

parent_pow, parent_rows = read_current_parcel(sample, "061304_5.0012.811")
successors = [("811/1",) + read_current_parcel(new_state, "061304_5.0012.811/1"),
              ("811/2",) + read_current_parcel(new_state, "061304_5.0012.811/2")]
new_rows = sum(len(rows) for _, _, rows in successors)
rows = max(len(parent_rows), new_rows)

path = os.path.join(out, "wykaz_zmian_gruntowych_1.xlsx")
ws = openpyxl.load_workbook(path).active
lc.check_frame("811", ws, rows)
v = lambda ref: lc.value(ws, ref)  # noqa: E731
lc.check("A6 KW", v("A6"), (numer_kw or "").strip())
lc.check("B6 JRG", v("B6"), (jrg_nr or "").strip())
lc.check("C6", v("C6"), "811\n061304_5.0012.811")
lc.check("D6", v("D6"), area(parent_pow))
for i, (label, row_area) in enumerate(parent_rows):
    lc.check("E%d" % (6 + i), v("E%d" % (6 + i)), label)
    lc.check("F%d" % (6 + i), v("F%d" % (6 + i)), area(row_area))
r = 6
for nr, pow_, ku in successors:
    lc.check("G%d" % r, v("G%d" % r), "%s\n061304_5.0012.%s" % (nr, nr))
    lc.check("H%d" % r, v("H%d" % r), area(pow_))
    lc.check("H%d czcionka" % r, lc.font_of(ws["H%d" % r]), lc.RED)
    for i, (label, row_area) in enumerate(ku):
        lc.check("I%d" % (r + i), v("I%d" % (r + i)), label)
        lc.check("J%d" % (r + i), v("J%d" % (r + i)), area(row_area))
    r += len(ku)
total_row = 6 + rows
lc.check("suma stara", v("F%d" % total_row), area(str(sum(Decimal(a) for _, a in parent_rows))))
lc.check("suma nowa", v("J%d" % total_row),
         area(str(sum(Decimal(a) for _, _, ku in successors for _, a in ku))))
lc.check("scalenia", lc.merged(ws), sorted(lc.HEADER_MERGES + ["A6:A%d" % (5 + rows), "B6:B%d" % (5 + rows),
                                                                "G7:G8", "H7:H8"]))
if shutil.which("soffice") or shutil.which("libreoffice"):
    lc.convert_to_pdf(out, [path])

# Errors: bad arguments exit 2; a failed generation exits 1 with its message
# and leaves the files in the folder as they were.
for args in (["--project"], ["--project", db, "--id", "x"], ["--out-dir", out], ["--project", db, "--out", "a"]):
    run("document", "wykaz-gruntowy", *args, expect=2)
with sqlite3.connect(db) as connection:
    connection.execute("UPDATE dzialki SET czy_przedmiotowa = 0")
with open(path, "rb") as handle:
    before = handle.read()
proc = run("document", "wykaz-gruntowy", "--project", db, "--out-dir", out, expect=1)
# (The refusal closes standard error, after the list's console lines.)
lc.check("komunikat", proc.stderr.strip().splitlines()[-3:],
         ["Brak dzialek przedmiotowych w projekcie!", "Dodaj dzialki przedmiotowe w zakladce Operat.",
          "Działki przedmiotowe podaje opcja --subject NR,... polecenia kalviron project init."])
with open(path, "rb") as handle:
    lc.check("plik po bledzie", handle.read() == before, True)
proc = run("document", "wykaz-gruntowy", "--project", db, "--id", "999", "--out-dir", out, expect=1)
lc.check("brak projektu", proc.stderr.strip() != "", True)

# A project made without the GML before division: the old state of 811 (whose
# history the new state lacks) from the base register, its own row R-RVI 1.
db_bez = os.path.join(WORK, "projekt_bez.sqlite")
run("project", "init", db_bez, "--gml", sample, "--stan-nowy", new_state, "--subject", "811")
proc = run("document", "wykaz-gruntowy", "--project", db_bez, "--out-dir", os.path.join(WORK, "bez"))
ws_bez = openpyxl.load_workbook(proc.stdout.split()[0]).active
lc.check("bez GML przed podzialem: stan dotychczasowy z rejestru bazowego",
         [lc.value(ws_bez, ref) for ref in ("C6", "D6", "E6", "F6")],
         ["811\n061304_5.0012.811", "0,3704", "R-RVI", "1,0000"])
# Where the base register lacks the parcel: the list's refusal, then the
# host's sentence naming the option that gives that file.
db_bez = os.path.join(WORK, "projekt_bez_rejestru.sqlite")
run("project", "init", db_bez, "--gml", sample, "--stan-nowy", new_state, "--subject", "811",
    "--set", "gml_cache_json=[]")
proc = run("document", "wykaz-gruntowy", "--project", db_bez, "--out-dir", os.path.join(WORK, "bez"), expect=1)
lc.check("bez GML przed podzialem", proc.stderr.strip().splitlines()[-2:],
         ["Brak danych GML przed podzialem. Wczytaj ponownie plik GML do projektu.",
          "Projekt założono bez pliku GML przed podziałem: ten plik podaje opcja --przed-podzialem OLD.gml "
          "polecenia kalviron project init."])

# Two workbooks (the division of 811 and a general group of a new whole
# parcel): the files in group order; when one of them cannot be written,
# none of the files the folder already holds is replaced.
whole = NEW_STATE.split("<gml:featureMember>")[2].replace("811/2", "9001").replace('"D811-2"', '"D9001"')
whole = whole.replace('"G2"', '"G3"').replace("</gml:FeatureCollection>", "")
with open(new_state, "w", encoding="utf-8") as handle:
    handle.write(NEW_STATE.replace("</gml:FeatureCollection>", "<gml:featureMember>" + whole +
                                   "</gml:FeatureCollection>"))
db2 = os.path.join(WORK, "projekt2.sqlite")
run("project", "init", db2, "--gml", sample, "--stan-nowy", new_state, "--przed-podzialem", sample,
    "--subject", "811")
out2 = os.path.join(WORK, "wykazy2")
proc = run("document", "wykaz-gruntowy", "--project", db2, "--out-dir", out2)
lc.check("dwa wyniki", proc.stdout.splitlines(),
         [os.path.join(out2, "wykaz_zmian_gruntowych_%d.xlsx" % n) for n in (1, 2)])
lc.check("dwie etykiety", [line for line in proc.stderr.splitlines() if line.startswith("kalviron document wykaz-gruntowy: ")],
         ["kalviron document wykaz-gruntowy: %s: %s" % (os.path.join(out2, "wykaz_zmian_gruntowych_%d.xlsx" % n), label)
          for n, label in ((1, "dzialka 811"), (2, "grupa ogólna (działki bez podziału)"))])
ws2 = openpyxl.load_workbook(os.path.join(out2, "wykaz_zmian_gruntowych_2.xlsx")).active
lc.check("grupa ogolna G6", lc.value(ws2, "G6"), "9001\n061304_5.0012.9001")
lc.check("grupa ogolna C6", lc.value(ws2, "C6"), "811\n061304_5.0012.811")

# --save: each workbook stored as a document of type "wykaz_gruntowy" under
# its own name with the .xlsx extension, its bytes those of the --out-dir
# file; saved again without --out-dir, each becomes a new version of its own
# document and no file is written.
folder2 = os.path.join(WORK, "folder2")
os.makedirs(folder2)
with sqlite3.connect(db2) as connection:
    connection.execute("UPDATE projekty SET folder_path = ?", (folder2,))
out4 = os.path.join(WORK, "wykazy4")
proc = run("document", "wykaz-gruntowy", "--project", db2, "--out-dir", out4, "--save")
lc.check("zapis: dwa dokumenty bez wersji", proc.stdout.count("w bazie projektu (bez wersji)"), 2)


def saved_workbooks():
    with sqlite3.connect(db2) as connection:
        return connection.execute("SELECT id, typ_dokumentu, nazwa, rozszerzenie, plik_path FROM operat_dokumenty "
                                  "ORDER BY id").fetchall()


first_rows = saved_workbooks()
lc.check("zapis: typy, nazwy, rozszerzenia", [r[1:4] for r in first_rows],
         [("wykaz_gruntowy", "Wykaz zmian gruntowych 1.xlsx", ".xlsx"),
          ("wykaz_gruntowy", "Wykaz zmian gruntowych 2.xlsx", ".xlsx")])
for n, saved in enumerate(first_rows, 1):
    with open(os.path.join(folder2, saved[4]), "rb") as stored, \
            open(os.path.join(out4, "wykaz_zmian_gruntowych_%d.xlsx" % n), "rb") as written:
        lc.check("zapis: bajty skoroszytu %d" % n, stored.read() == written.read(), True)
before_listing = sorted(os.listdir(WORK))
proc = run("document", "wykaz-gruntowy", "--project", db2, "--save", "--nazwa", "Wykaz zmian gruntowych")
lc.check("drugi zapis: dwie nowe wersje", proc.stdout.count("w bazie projektu (nowa wersja: "), 2)
lc.check("drugi zapis: same wiersze zapisu",
         [line for line in proc.stdout.splitlines() if not line.startswith("Zapisano dokument ID=")], [])
lc.check("drugi zapis: te same dokumenty", [r[0] for r in saved_workbooks()], [r[0] for r in first_rows])
lc.check("drugi zapis: bez plikow", sorted(os.listdir(WORK)), before_listing)
run("document", "wykaz-gruntowy", "--project", db2, "--nazwa", "X", expect=2)

out3 = os.path.join(WORK, "wykazy3")
os.makedirs(os.path.join(out3, "wykaz_zmian_gruntowych_2.xlsx"))
with open(os.path.join(out3, "wykaz_zmian_gruntowych_1.xlsx"), "wb") as handle:
    handle.write(b"dotychczasowy plik")
proc = run("document", "wykaz-gruntowy", "--project", db2, "--out-dir", out3, expect=1)
with open(os.path.join(out3, "wykaz_zmian_gruntowych_1.xlsx"), "rb") as handle:
    lc.check("plik 1 po nieudanym zapisie 2 nietkniety", handle.read() == b"dotychczasowy plik", True)
lc.check("pliki po nieudanym zapisie", sorted(os.listdir(out3)),
         ["wykaz_zmian_gruntowych_1.xlsx", "wykaz_zmian_gruntowych_2.xlsx"])
lc.check("komunikat zapisu", "wykaz_zmian_gruntowych_2.xlsx" in proc.stderr, True)

sys.exit(lc.report())
