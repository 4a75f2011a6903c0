#!/usr/bin/env python3
"""End to end: `kalviron project init` seeds a project from the EGiB sample
with the corners of one building as surveyed points, `kalviron document
wzde-budynek` writes the list of changes of that building's data (kind
"baza"), and python-docx reads the twelve rows back against an independent
reading of the sample: the building's identifier, built-up area, storeys,
KŚT kind, the parcel it stands on and its outline by point numbers.  Then
the other kinds ("nowy", "usuniety", "reczny"), LibreOffice's conversion of
each list to PDF, and the argument and input errors of the command.

  document_wzde_budynek_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "dossier_core", "tests"))
import documents_check  # noqa: E402
import egib_parcel_reading  # noqa: E402
from egib_parcel_reading import EGB, NS  # noqa: E402

try:
    import docx  # python3-docx
    from docx.oxml.ns import qn
except ImportError:
    print("python3-docx nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
from command_check import check, failures, run, start  # noqa: E402
start(KALVIRON, WORK)

LABELS = [
    "Obręb ewidencyjny",
    "Identyfikator TERYT obrębu ewidencyjnego",
    "Ulica",
    "Nr porządkowy",
    "Identyfikator działek, na których położony jest budynek",
    "Identyfikator budynku",
    "Nr księgi wieczystej dla nieruch. budynkowych",
    "Rodzaj wg KŚT",
    "Liczba kondygnacji",
    "Pole powierzchni zabudowy (z dokł. zapisu do 1m²)",
    "Łączne pole pow. użytkowej (z dokł. zapisu do 0,01m²)",
    "Kontur budynku",
]
PREMISES = "Lokali wyodrębnionych: -\nLokali niewyodrębnionych: -\nPomieszczeń przynależnych do lokali: -"
# The KŚT group of buildings: the letter of each code.
KST = {"p": "101", "t": "102", "h": "103", "s": "104", "b": "105", "z": "106", "k": "107", "g": "108",
       "i": "109", "m": "110"}


def gml_id(element):
    return element.get("{%s}id" % NS["gml"])


def ring(element):
    pos = element.find(".//gml:exterior//gml:posList", NS)
    values = pos.text.split()
    return list(zip(values[0::2], values[1::2]))


def read_sample(path):
    """The current buildings and parcels of the file, and each parcel's polygon."""
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    current = [e for e in root.iter("{%s}EGB_Budynek" % EGB)
               if e.find("egb:koniecWersjaObiekt", NS) is None and e.find("egb:koniecObiekt", NS) is None]
    versions = {}
    for e in root.iter("{%s}EGB_Budynek" % EGB):
        local = e.findtext("egb:idIIP/egb:EGB_IdentyfikatorIIP/egb:lokalnyId", namespaces=NS)
        versions[local] = versions.get(local, 0) + 1
    parcels = {}
    for e in root.iter("{%s}EGB_DzialkaEwidencyjna" % EGB):
        parcels[gml_id(e)] = {"id_full": e.findtext("egb:idDzialki", namespaces=NS).strip(),
                              "current": e.find("egb:koniecWersjaObiekt", NS) is None,
                              "ring": [(float(x), float(y)) for x, y in ring(e)]}
    return current, versions, parcels


def one_building(current, versions, parcels):
    """The first current building with one version and one built-on parcel,
    whose outline overlaps no other current parcel by more than 1 m2."""
    geos = egib_parcel_reading.Geos()
    for b in current:
        local = b.findtext("egb:idIIP/egb:EGB_IdentyfikatorIIP/egb:lokalnyId", namespaces=NS)
        refs = [r.get("{http://www.w3.org/1999/xlink}href") for r in b.findall("egb:dzialkaZabudowana", NS)]
        if versions[local] != 1 or len(refs) != 1 or refs[0] not in parcels:
            continue
        outline = ring(b)
        shape = geos.polygon([(float(x), float(y)) for x, y in outline])
        under = [p["id_full"] for p in parcels.values()
                 if p["current"] and geos.area(geos.intersection(shape, geos.polygon(p["ring"]))) > 1.0]
        if under == [parcels[refs[0]]["id_full"]]:
            return b, parcels[refs[0]]["id_full"], outline
    raise SystemExit("w pliku nie ma budynku do sprawdzenia")


def rows_of(path):
    """The template's header row and the twelve rows: (number, label, old, new)."""
    table = docx.Document(path).tables[0]
    texts = [[docx.table._Cell(tc, table).text for tc in r._tr.findall(qn("w:tc"))] for r in table.rows]
    check(os.path.basename(path) + ": wiersze", len(texts), 13)
    check(os.path.basename(path) + ": naglowek", texts[0], ["Lp.", "Wyszczególnienie", "Stan dotychczasowy",
                                                           "Stan nowy"])
    for i, row in enumerate(texts[1:]):
        check("%s: wiersz %d" % (os.path.basename(path), i + 1), row[:2], [str(i + 1), LABELS[i]])
    return [row[2:4] for row in texts[1:]]


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
current, versions, parcels = read_sample(sample)
building, parcel_id, outline = one_building(current, versions, parcels)
building_id = building.findtext("egb:idBudynku", namespaces=NS).strip()
letter = building.findtext("egb:rodzajWgKST", namespaces=NS).strip()
area = building.findtext("egb:powZabudowy", namespaces=NS).strip()
above = building.findtext("egb:liczbaKondygnacjiNadziemnych", namespaces=NS).strip()
below = building.findtext("egb:liczbaKondygnacjiPodziemnych", namespaces=NS).strip()
corners = outline[:-1] if outline[0] == outline[-1] else outline

# The corners as surveyed points 501, 502, ... and one point far away.
points = os.path.join(WORK, "teren.txt")
with open(points, "w", encoding="utf-8") as f:
    for i, (x, y) in enumerate(corners):
        f.write("%d %s %s\n" % (501 + i, x, y))
    f.write("900 5724000.00 8430000.00\n")

db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", sample, "--txt-teren", points,
    "--set", "nazwa_pracy=Inwentaryzacja budynku", "--set", "zgl_jednostka=Przykładowo",
    "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012")
with sqlite3.connect(db) as connection:
    found = [(row_id,) for row_id, geometry in
             connection.execute("SELECT id, geometria_json FROM budynki WHERE identyfikator_budynku = ?",
                                (building_id,))
             if [(str(p["x"]), str(p["y"])) for p in json.loads(geometry)] == outline]
check("budynek w bazie", len(found), 1)
spec = os.path.join(WORK, "baza.json")
with open(spec, "w", encoding="utf-8") as f:
    json.dump({"typ": "baza", "id": found[0][0]}, f)
out = os.path.join(WORK, "budynek.docx")
run("document", "wzde-budynek", "--project", db, "--spec", spec, "--out", out, "--data-dokumentu", "06.05.2024")

rows = rows_of(out)
teryt = ".".join(parcel_id.split(".")[:2])
check("obreb stary i nowy", rows[0][0] == rows[0][1] and rows[0][0] not in ("", "-"), True)
check("TERYT obrebu", rows[1], [teryt, teryt])
check("ulica i numer (budynek bez adresu)", rows[2] + rows[3], ["-"] * 4)
check("dzialka pod budynkiem", rows[4], [parcel_id, parcel_id])
check("identyfikator budynku", rows[5], [building_id, building_id])
check("KW", rows[6], ["-", "-"])
check("rodzaj wg KST", rows[7], ["%s (%s)" % (KST[letter], letter)] * 2)
check("kondygnacje", rows[8], ["Nadziemnych: %s\nPodziemnych: %s" % (above, below)] * 2)
check("pole zabudowy", [float(v) for v in rows[9]], [float(area)] * 2)
check("lokale", rows[10], [PREMISES, PREMISES])
numbers = [str(501 + i) for i in range(len(corners))]
check("kontur", rows[11], ["-", ",".join(numbers + numbers[:1])])
# Without the point of the last corner the outline is partial: the cell
# reads "-", never one corner short, and the command warns of that corner.
partial_points = os.path.join(WORK, "teren-bez-naroznika.txt")
with open(partial_points, "w", encoding="utf-8") as f:
    for i, (x, y) in enumerate(corners[:-1]):
        f.write("%d %s %s\n" % (501 + i, x, y))
partial_db = os.path.join(WORK, "projekt-bez-naroznika.sqlite")
run("project", "init", partial_db, "--gml", sample, "--txt-teren", partial_points,
    "--set", "nazwa_pracy=Inwentaryzacja budynku", "--set", "zgl_jednostka=Przykładowo",
    "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012")
with sqlite3.connect(partial_db) as connection:
    partial_ids = [row_id for row_id, geometry in
                   connection.execute("SELECT id, geometria_json FROM budynki WHERE identyfikator_budynku = ?",
                                      (building_id,))
                   if [(str(p["x"]), str(p["y"])) for p in json.loads(geometry)] == outline]
partial_spec = os.path.join(WORK, "baza-bez-naroznika.json")
with open(partial_spec, "w", encoding="utf-8") as f:
    json.dump({"typ": "baza", "id": partial_ids[0]}, f)
partial_out = os.path.join(WORK, "budynek-bez-naroznika.docx")
proc = run("document", "wzde-budynek", "--project", partial_db, "--spec", partial_spec, "--out", partial_out)
check("kontur niepelny", rows_of(partial_out)[11], ["-", "-"])
warnings = [line for line in proc.stderr.splitlines() if line.startswith("Ostrzeżenie: ")]
check("ostrzezenie o naroznku", len(warnings), 1)
check("ostrzezenie nazywa budynek i naroznik",
      bool(warnings) and warnings[0].startswith("Ostrzeżenie: WZDE budynku %s: wierzcholek X=" % building_id)
      and "kontur budynku niepelny" in warnings[0], True)
# The placeholders above the table are filled.
paragraphs = "\n".join(p.text for p in docx.Document(out).paragraphs)
check("zmienne wypelnione", "{" in paragraphs, False)
check("nazwa pracy", "Inwentaryzacja budynku" in paragraphs, True)
check("data dokumentu", "06.05.2024" in paragraphs, True)

# The same building taken from the new-state list as a new one, as a
# removed one, and a manual building.
with sqlite3.connect(db) as connection:
    (stored,) = connection.execute("SELECT gml_stan_nowy_buildings FROM projekty").fetchone()
position = next(i for i, b in enumerate(json.loads(stored)) if b.get("gml_id") == gml_id(building))
documents = [out]
for kind, body in (("nowy", {"typ": "nowy", "idx": position}),
                   ("usuniety", {"typ": "usuniety", "idx": str(position)}),
                   ("reczny", {"typ": "reczny", "dane": {"id": "061304_5.0012.900_BUD", "powierzchnia": 42.5,
                                                         "kondygnacje_nadziemne": 2, "rodzaj": "Garaż",
                                                         "adres": {"ulica": "Polna", "numer": "7a"}}})):
    with open(spec, "w", encoding="utf-8") as f:
        json.dump(body, f)
    path = os.path.join(WORK, "budynek-%s.docx" % kind)
    run("document", "wzde-budynek", "--project", db, "--spec", spec, "--out", path)
    documents.append(path)
    rows = rows_of(path)
    old, new = [r[0] for r in rows], [r[1] for r in rows]
    if kind == "nowy":
        check("nowy: stara kolumna", old, ["-"] * 10 + [PREMISES, "-"])
        check("nowy: nowa kolumna", new[1:6] + new[7:], [teryt, "-", "-", parcel_id, building_id,
                                                          "%s (%s)" % (KST[letter], letter),
                                                          "Nadziemnych: %s\nPodziemnych: %s" % (above, below), area,
                                                          PREMISES, ",".join(numbers + numbers[:1])])
    elif kind == "usuniety":
        check("usuniety: nowa kolumna", new, ["-"] * 12)
        check("usuniety: stara kolumna", old[1:], [teryt, "-", "-", parcel_id, building_id, "-",
                                                   "%s (%s)" % (KST[letter], letter),
                                                   "Nadziemnych: %s\nPodziemnych: %s" % (above, below), area,
                                                   PREMISES, "-"])
    else:
        check("reczny: stara kolumna", old, ["-"] * 10 + [PREMISES, "-"])
        check("reczny: nowa kolumna", new[1:], [teryt, "Polna", "7a", "-", "061304_5.0012.900_BUD", "-",
                                                "108 (g)", "Nadziemnych: 2\nPodziemnych: 0", "42.5", PREMISES, ""])

soffice = shutil.which("soffice") or shutil.which("libreoffice")
if soffice:
    pdfs = documents_check.convert_with_libreoffice(os.path.join(WORK, "pdf"), documents)
    for path, data in pdfs.items():
        for width, height in documents_check.page_sizes(data):
            check("%s: strona A4 pionowa" % os.path.basename(path), abs(width - 595) < 2 and abs(height - 842) < 2,
                  True)

# Errors: bad arguments exit 2, the list's own errors print as they are,
# exit 1, and an existing output file survives a failed run.
with open(out, "rb") as f:
    before = f.read()
run("document", "wzde-budynek", "--project", db, expect=2)
run("document", "wzde-budynek", "--spec", spec, expect=2)
run("document", "wzde-budynek", "--project", db, "--spec", spec, "--zle", "1", expect=2)
for body, message in (({"typ": "Baza", "id": 1}, "Plik opisu budynku %s: pole \u201etyp\u201d musi być jednym z tekstów: baza, "
                                              "nowy, usuniety, deleted, reczny, a jest: tekst 'Baza'" % spec),
                      ({"typ": "baza", "id": 999999}, "Nie znaleziono budynku o ID 999999"),
                      ({"typ": "nowy", "idx": 100000},
                       "Indeks budynku 100000 poza zakresem (max: %d)" % (len(json.loads(stored)) - 1)),
                      ({"typ": "usuniety", "idx": "abc"},
                       "Plik opisu budynku %s: pole \u201eidx\u201d musi być liczbą całkowitą od 0 do 9223372036854775807, a "
                       "jest: tekst 'abc'" % spec)):
    with open(spec, "w", encoding="utf-8") as f:
        json.dump(body, f)
    proc = run("document", "wzde-budynek", "--project", db, "--spec", spec, "--out", out, expect=1)
    check("blad %s" % json.dumps(body), proc.stderr.strip().splitlines()[-1], message)
# A spec is standard JSON: the bare words NaN and Infinity are refused
# rather than printed into the list as a built-up area.
for text, message in (("{nie json", "Nie odczytano opisu budynku z "), ("[1, 2]", "Plik opisu budynku "),
                      ('{"typ": "reczny", "dane": {"powierzchnia": NaN}}', "Nie odczytano opisu budynku z "),
                      ('{"typ": "usuniety", "idx": Infinity}', "Nie odczytano opisu budynku z ")):
    with open(spec, "w", encoding="utf-8") as f:
        f.write(text)
    proc = run("document", "wzde-budynek", "--project", db, "--spec", spec, "--out", out, expect=1)
    check("zly opis %s" % text, proc.stderr.strip().splitlines()[-1].startswith(message), True)
proc = run("document", "wzde-budynek", "--project", db, "--spec", os.path.join(WORK, "brak.json"), "--out", out,
           expect=1)
with open(out, "rb") as f:
    check("plik po nieudanym przebiegu", f.read() == before, True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: budynek %s na dzialce %s%s" % (building_id, parcel_id, "" if soffice else " (bez LibreOffice)"))
sys.exit(0 if soffice else 77)
