#!/usr/bin/env python3
"""End to end: `kalviron project init --przed-podzialem` seeds a project from
the EGiB sample with three subject parcels, `kalviron document wzde-dzialki`
writes their change list, and python-docx reads it back against an
independent reading of the sample (tools/tests/egib_parcel_reading.py): each
parcel's number and identifier, register area and land-use rows on both
sides, merges over the block, SUMA equal to the sum of the rows.  Then the
argument and input errors of the command.

  document_wzde_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "dossier_core", "tests"))
import documents_check  # noqa: E402
import egib_parcel_reading  # noqa: E402

try:
    import docx  # python3-docx
    from docx.oxml.ns import qn
except ImportError:
    print("python3-docx nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
SUBJECT = ["809/1", "810/4", "813/1"]
from command_check import check, failures, run, start  # noqa: E402
start(KALVIRON, WORK)


def area_text(value, decimals=4):
    return ("%.*f" % (decimals, float(value))).replace(".", ",")


def label(ofu, ozu, ozk):
    return "%s-%s%s" % (ofu, ozu, ozk) if ozk else ofu


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", sample, "--przed-podzialem", sample, "--subject", ",".join(SUBJECT),
    "--set", "nazwa_pracy=Podział działek", "--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb Drugi",
    "--set", "zgl_id_obreb=061304_5.0012", "--set", "zgl_wykonawca_nazwa=Geo-Test")
with sqlite3.connect(db) as connection:
    rows = connection.execute("SELECT id, numer_dzialki FROM dzialki WHERE czy_przedmiotowa = 1 ORDER BY id").fetchall()
check("dzialki przedmiotowe", sorted(r[1] for r in rows), sorted(SUBJECT))
ids = [str(r[0]) for r in rows]
order = [r[1] for r in rows]

out = os.path.join(WORK, "wykaz.docx")
answers = os.path.join(WORK, "odpowiedzi.json")
with open(answers, "w", encoding="utf-8") as f:
    json.dump({"klasouzytki": [{"akceptuj": True}] * 3}, f)
proc = run("document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(ids), "--answers", answers,
           "--out", out, "--data-dokumentu", "06.05.2024")

reading = egib_parcel_reading.read_parcels(sample)
document = docx.Document(out)
table = document.tables[0]
# The cells of each row in document order (python-docx's row.cells repeats a
# spanned cell once per grid column).
texts = [[docx.table._Cell(tc, table).text for tc in r._tr.findall(qn("w:tc"))] for r in table.rows]


def merge(tr, c):
    tc = tr.findall(qn("w:tc"))[c]
    vmerge = tc.find(qn("w:tcPr") + "/" + qn("w:vMerge"))
    if vmerge is None:
        return ""
    return "R" if vmerge.get(qn("w:val")) == "restart" else "C"


footer = next(i for i, t in enumerate(texts) if "Sporz" in "".join(t))
check("stopka", texts[footer][0].startswith("Sporządził: Geo-Test"), True)
check("stopka z data dokumentu", texts[footer][0].endswith("dnia 06.05.2024"), True)
r = 3  # two header rows and the model row stay above the data
total = 0.0
for nr in order:
    parcel = reading[nr]
    # The old side is the register's row of the parcel's entry (one R-RVI 1 ha row each in
    # the sample), as written; the new side, whose entry's row does not sum to the area, the
    # overlay, paired by label in the register's order of kinds.
    rows_expected = sorted(parcel["klasouzytki"], key=lambda k: ["R", "Br"].index(k[0]) if k[0] in ("R", "Br") else 9)
    end = r + 1
    while end < len(texts) and not texts[end][2] and texts[end][4] != "SUMA":
        end += 1
    block = texts[r:end]
    # One row per land use of either side, paired by label.
    check(nr + " liczba wierszy", len(block),
          len({label(ofu, ozu, ozk) for ofu, ozu, ozk, _ in rows_expected} | {"R-RVI"}))
    ident = parcel["nr"] + "\n" + parcel["id_full"]
    check(nr + " numer i identyfikator", (block[0][2], block[0][6]), (ident, ident))
    # The old side prints with the decimals its written area has (more than
    # two: four), the new side with the register's precision code ("1": four).
    written = parcel["pow"].split(".")[1] if "." in parcel["pow"] else ""
    old_decimals = 4 if len(written) > 2 else 2
    new_decimals = {"1": 4, "2": 2}[parcel["dokladnosc"]]
    check(nr + " powierzchnia", (block[0][3], block[0][7]),
          (area_text(parcel["pow"], old_decimals), area_text(parcel["pow"], new_decimals)))
    check(nr + " stan dotychczasowy z rejestru", [(row[4], row[5]) for row in block if row[4]],
          [("R-RVI", area_text(1, old_decimals))])
    new_rows = [(row[8], row[9]) for row in block if row[8]]
    check(nr + " uzytki stanu nowego", [label for label, _ in new_rows],
          [label(ofu, ozu, ozk) for ofu, ozu, ozk, _ in rows_expected])
    for i, ((_, printed), (ofu, ozu, ozk, area)) in enumerate(zip(new_rows, rows_expected)):
        printed = printed.replace(",", ".")
        check("%s wiersz %d: miejsca" % (nr, i), len(printed.split(".")[1]), new_decimals)
        # The overlay here may give the leftover 0.0001 ha to another row.
        if abs(float(printed) - float(area)) > 0.5 * 10 ** -new_decimals + 0.00011:
            failures.append("%s wiersz %d: %s, z pliku %s" % (nr, i, printed, area))
        total += float(printed)
    for i in range(len(block)):
        tr = table.rows[r + i]._tr
        state = "R" if i == 0 else "C"
        check("%s scalenie wiersza %d" % (nr, i), [merge(tr, c) for c in (2, 3, 6, 7)],
              [state] * 4 if len(block) > 1 else [""] * 4)
    r = end
suma = texts[r]
check("wiersz SUMA", (suma[4], suma[8]), ("SUMA", "SUMA"))
check("SUMA stanu dotychczasowego: suma wierszy rejestru", suma[5], area_text(len(order)))
check("SUMA stanu nowego", suma[9], area_text(total))
check("SUMA stanu nowego to suma powierzchni dzialek", suma[9],
      area_text(sum(float(reading[n]["pow"]) for n in order)))
check("stopka po wierszu SUMA", r + 1, footer)
check("jedna tabela wstawionych wierszy", len(texts), footer + 1)
# The indent of the table, at its schema place (before w:tblLayout).
tbl_pr = table._tbl.find(qn("w:tblPr"))
names = [child.tag for child in tbl_pr]
check("w:tblInd jeden", names.count(qn("w:tblInd")), 1)
check("w:tblInd przed w:tblLayout", names.index(qn("w:tblInd")) < names.index(qn("w:tblLayout")), True)
check("w:tblInd -567", tbl_pr.find(qn("w:tblInd")).get(qn("w:w")), "-567")

# After division: the new state has 811 cut in two (tools/tests/project_init_divide.py),
# mapped by overlap; the list recalculates the halves' land uses from the
# contours and asks the area question, answered once for both halves.
divided = os.path.join(WORK, "stan-nowy.gml")
subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "project_init_divide.py"),
                sample, divided], check=True)
db2 = os.path.join(WORK, "podzial.sqlite")
run("project", "init", db2, "--gml", sample, "--stan-nowy", divided, "--mapping", "auto", "--subject", "811",
    "--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012")
with sqlite3.connect(db2) as connection:
    (id_811,) = connection.execute("SELECT id FROM dzialki WHERE numer_dzialki = '811'").fetchone()
with open(answers, "w", encoding="utf-8") as f:
    json.dump({"powierzchnia": [{"przycisk": "rejestr", "wszystkie": True}]}, f)
out2 = os.path.join(WORK, "wykaz-podzial.docx")
proc = run("document", "wzde-dzialki", "--project", db2, "--dzialki", str(id_811), "--answers", answers,
           "--out", out2)
check("jedno pytanie o powierzchnie na obie polowy",
      proc.stderr.count("Powierzchnia stanu nowego: Działka 811/"), 1)
table2 = docx.Document(out2).tables[0]
texts2 = [[docx.table._Cell(tc, table2).text for tc in r._tr.findall(qn("w:tc"))] for r in table2.rows]
footer2 = next(i for i, t in enumerate(texts2) if "Sporz" in "".join(t))
block2 = texts2[3:footer2 - 1]
parcel = reading["811"]
check("811 numer stanu dotychczasowego", block2[0][2], "811\n061304_5.0012.811")
check("811 polowy stanu nowego", block2[0][6],
      "811/1\n811/2\n061304_5.0012.811/1\n061304_5.0012.811/2")
check("811 powierzchnie", (block2[0][3], block2[0][7]), ("0,3704", "0,3704"))
# The old side is the register's row of 811's entry, the new the halves' overlay.
check("811 stan dotychczasowy z rejestru", [(r[4], r[5]) for r in block2 if r[4]], [("R-RVI", "1,0000")])
check("811 uzytki stanu nowego", sorted(r[8] for r in block2 if r[8]), ["Br-RV", "R-RV"])
new_total = sum(float(r[9].replace(",", ".")) for r in block2 if r[9])
check("811 SUMA", (texts2[footer2 - 1][5], texts2[footer2 - 1][9]), ("1,0000", area_text(new_total)))
check("811 klasouzytki polow wyrownane do powierzchni rejestrowej", area_text(new_total), "0,3704")

# LibreOffice converts both lists headless to PDF, through the documents'
# read-back helper (skipped without soffice).
soffice = shutil.which("soffice") or shutil.which("libreoffice")
if soffice:
    pdfs = documents_check.convert_with_libreoffice(os.path.join(WORK, "pdf"), [out, out2])
    # The list is printed on A4 landscape pages.
    for path, data in pdfs.items():
        for box in re.findall(rb"/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s*\]", data):
            width, height = float(box[2]) - float(box[0]), float(box[3]) - float(box[1])
            check("%s: strona A4 pozioma" % os.path.basename(path), abs(width - 842) < 2 and abs(height - 595) < 2,
                  True)

# Errors: bad arguments exit 2, the list's own errors print as they are, exit 1,
# and an existing output file survives a failed run.
with open(out, "rb") as f:
    before = f.read()
run("document", "wzde-dzialki", "--project", db, expect=2)
proc = run("document", "wzde-dzialki", "--project", db, "--dzialki", "x", expect=2)
check("zly identyfikator", proc.stderr.strip(),
      "kalviron document: --dzialki przyjmuje identyfikatory działek (liczby całkowite), a nie x")
run("document", "wzde-dzialki", "--dzialki", "1", expect=2)
run("document", "wzde-dzialki", "--project", db, "--dzialki", "1", "--zle", "1", expect=2)
# An id the project does not hold is named, alone or among the project's
# own (the parcel of the other project's database included).
with sqlite3.connect(db) as connection:
    (projekt_id,) = connection.execute("SELECT id FROM projekty ORDER BY id").fetchone()
for listed, unknown in (("999999", "działki o ID 999999"),
                        (",".join(ids + ["999999", "999998"]), "działek o ID 999999, 999998")):
    proc = run("document", "wzde-dzialki", "--project", db, "--dzialki", listed, "--out", out, expect=1)
    check("nieznane dzialki %s" % listed, proc.stderr.strip().splitlines()[-1],
          "Projekt o ID %d nie ma %s" % (projekt_id, unknown))
    check("nieznane dzialki %s: nic nie wypisano" % listed, proc.stderr.count("[WZDE"), 0)
# A second project of the same database: its parcels are not the first one's.
run("project", "init", db, "--gml", sample, "--folder", os.path.join(WORK, "operat2"))
with sqlite3.connect(db) as connection:
    (other_id,) = connection.execute("SELECT MIN(id) FROM dzialki WHERE projekt_id != ?", (projekt_id,)).fetchone()
proc = run("document", "wzde-dzialki", "--project", db, "--id", str(projekt_id), "--dzialki",
           ",".join(ids + [str(other_id)]), "--out", out, expect=1)
check("dzialka innego projektu", proc.stderr.strip().splitlines()[-1],
      "Projekt o ID %d nie ma działki o ID %d" % (projekt_id, other_id))
with open(answers, "w", encoding="utf-8") as f:
    json.dump({"klasouzytki": [{"akceptuj": True}, {"akceptuj": False}]}, f)
proc = run("document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(ids), "--answers", answers,
           "--out", out, expect=1)
check("anulowanie", proc.stderr.strip().splitlines()[-1], "Anulowano generowanie WZDE działki")
with open(out, "rb") as f:
    check("plik po nieudanym przebiegu", f.read() == before, True)
with open(answers, "w", encoding="utf-8") as f:
    f.write("{nie json")
run("document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(ids), "--answers", answers, expect=1)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d dzialki, %d wierszy%s" % (len(order), len(texts), "" if soffice else " (bez LibreOffice)"))
sys.exit(0 if soffice else 77)
