#!/usr/bin/env python3
"""End to end: `kalviron entities` makes the drawing entities of the EGiB
sample, `kalviron project init` seeds a project from it with the corners of
one building as surveyed points, and `kalviron document wzde-budynek-rysunek`
lists building changes made from drawing change records.

- The parcels found under three buildings (on one, two and four parcels):
  the metadata of each list names the parcels that an independent reading
  of the file's rings (GEOS by ctypes) finds under more than 1 m2 of the
  building, largest overlap first.
- A building list for a moved vertex: python-docx reads the twelve rows
  back (the parcel, the identifier, the KŚT kind, the storeys, the area, the
  outline without the moved vertex), the warning names that vertex in
  geodetic axes, and LibreOffice converts the list to PDF.
- Bad arguments exit 2, a malformed record exits 1 naming its field, and a
  failed run leaves an existing output file as it was.

  drawing_building_end_to_end.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import math
import os
import shutil
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "tests"))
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
failures = []
PREMISES = "Lokali wyodrębnionych: -\nLokali niewyodrębnionych: -\nPomieszczeń przynależnych do lokali: -"


def check(what, got, expected):
    if got != expected:
        failures.append("%s: %r, oczekiwano %r" % (what, got, expected))


def run(*args, expect=0):
    proc = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK)
    if proc.returncode != expect:
        raise SystemExit("kalviron %s: kod %d (oczekiwano %d)\n%s%s" % (" ".join(args), proc.returncode, expect,
                                                                       proc.stdout, proc.stderr))
    return proc


def current(element):
    return element.find("egb:koniecWersjaObiekt", NS) is None and element.find("egb:koniecObiekt", NS) is None


def pairs(pos_list):
    values = [float(v) for v in pos_list.text.split()]
    return list(zip(values[0::2], values[1::2]))


def read_sample(path):
    """The current buildings (local id -> (identifier, exterior ring)) and
    the current parcels (identifier, exterior ring, holes), rings in the
    file's axes (X northing first)."""
    root = ET.parse(path).getroot()
    buildings = {}
    for e in root.iter("{%s}EGB_Budynek" % EGB):
        polygons = e.findall(".//gml:Polygon", NS)
        if not current(e) or len(polygons) != 1:
            continue
        local = e.findtext("egb:idIIP/egb:EGB_IdentyfikatorIIP/egb:lokalnyId", namespaces=NS)
        buildings[local] = (e.findtext("egb:idBudynku", namespaces=NS).strip(),
                            pairs(polygons[0].find("gml:exterior//gml:posList", NS)))
    parcels = []
    for e in root.iter("{%s}EGB_DzialkaEwidencyjna" % EGB):
        if not current(e):
            continue
        for polygon in e.findall(".//gml:Polygon", NS):
            parcels.append((e.findtext("egb:idDzialki", namespaces=NS).strip(),
                            pairs(polygon.find("gml:exterior//gml:posList", NS)),
                            [pairs(p) for p in polygon.findall("gml:interior//gml:posList", NS)]))
    return buildings, parcels


def parcels_under(geos, ring, parcels):
    """The parcel identifiers under more than 1 m2 of the ring, largest first."""
    shape = geos.polygon(ring)
    hits = []
    for identifier, exterior, holes in parcels:
        area = geos.area(geos.intersection(shape, geos.polygon(exterior)))
        for hole in holes:
            area -= geos.area(geos.intersection(shape, geos.polygon(hole)))
        if area > 1.0:
            hits.append((area, identifier))
    hits.sort(key=lambda hit: -hit[0])
    out = []
    for _, identifier in hits:
        if identifier not in out:
            out.append(identifier)
    return out


def rows_of(path):
    """The old and new texts of the twelve rows appended to the first table."""
    table = docx.Document(path).tables[0]
    texts = [[docx.table._Cell(tc, table).text for tc in r._tr.findall(qn("w:tc"))] for r in table.rows]
    check(os.path.basename(path) + ": wiersze", len(texts), 13)
    for i, row in enumerate(texts[1:]):
        check("%s: numer wiersza %d" % (os.path.basename(path), i + 1), row[0], str(i + 1))
    return [row[2:4] for row in texts[1:]]


def write_json(name, value):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False)
    return path


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
sample = os.path.join(SAMPLES, "dane-EGiB.gml")
buildings, parcels = read_sample(sample)
geos = egib_parcel_reading.Geos()

entities_path = os.path.join(WORK, "encje.json")
run("entities", sample, "--out", entities_path)
with open(entities_path, encoding="utf-8") as f:
    entities = json.load(f)["entities"]
outlines = {e["gml_local_id"]: e for e in entities
            if e.get("gml_code") == "EGBU" and not e.get("is_decoration") and len(e.get("points") or []) >= 3}

# The buildings of the file by the number of parcels under them.
by_count = {}
for local, (identifier, ring) in sorted(buildings.items()):
    if local in outlines:
        by_count.setdefault(len(parcels_under(geos, ring, parcels)), []).append(local)
chosen = [by_count[n][0] for n in (1, 2, 4) if n in by_count]
check("budynki na 1, 2 i 4 dzialkach", len(chosen), 3)

# The corners of the building on one parcel as surveyed points 501, 502, ...
# in the file's axes ("nr X Y"), for the list of the moved vertex below.
single = chosen[0]
ring = buildings[single][1]
corners = ring[:-1] if ring[0] == ring[-1] else ring
points = os.path.join(WORK, "teren.txt")
with open(points, "w", encoding="utf-8") as f:
    for i, (x, y) in enumerate(corners):
        f.write("%d %.2f %.2f\n" % (501 + i, x, y))
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", sample, "--txt-teren", points,
    "--set", "nazwa_pracy=Inwentaryzacja budynku", "--set", "zgl_jednostka=Przykładowo",
    "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012")

# 1. The parcels under three buildings: unchanged outlines, so the drawing's
# parcels are what the list keeps for the metadata.
out = os.path.join(WORK, "budynek.docx")
for local in chosen:
    entity = outlines[local]
    change = write_json("zmiana.json", {"status": "modified", "local_id": local, "numer": "",
                                        "old_points": entity["points"], "new_points": entity["points"],
                                        "old_attributes": {}, "new_attributes": {}})
    proc = run("document", "wzde-budynek-rysunek", "--project", db, "--change", change,
               "--entities", entities_path, "--out", out, "--json")
    result = json.loads(proc.stdout)
    expected = parcels_under(geos, buildings[local][1], parcels)
    check("dzialki pod budynkiem %s" % buildings[local][0], result["metadane"].get("dzialki_budynku"), expected)
    check("numer pierwszej dzialki %s" % buildings[local][0], result["metadane"].get("dzialka_numer"),
          expected[0].rsplit(".", 1)[-1])
    check("konsola na standardowym wyjsciu bledow", "[WZDE BUD] === generuj_wzde_budynku_z_encji ===" in proc.stderr,
          True)

# 2. The building on one parcel with its second vertex moved 0.5 m east (the
# first element of a drawing point is the easting, the geodetic Y).
entity = outlines[single]
moved = [list(p) for p in entity["points"]]
moved[1][0] += 0.5
attrs = entity["gml_attributes"]
new_attributes = {k: attrs[k] for k in ("id_budynku", "powierzchnia_zabudowy", "rodzaj_budynku", "liczba_kondygnacji",
                                        "liczba_kondygnacji_podziemnych") if k in attrs}
change = write_json("przesuniety.json", {"status": "modified", "local_id": single, "numer": "7",
                                         "old_points": entity["points"], "new_points": moved,
                                         "old_attributes": new_attributes, "new_attributes": new_attributes})
moved_out = os.path.join(WORK, "przesuniety.docx")
proc = run("document", "wzde-budynek-rysunek", "--project", db, "--change", change, "--entities", entities_path,
           "--out", moved_out, "--json")
result = json.loads(proc.stdout)
rows = rows_of(moved_out)
parcel_id = parcels_under(geos, ring, parcels)[0]
teryt = ".".join(parcel_id.split(".")[:2])
check("obreb", rows[0][0] == rows[0][1] and rows[0][0] not in ("", "-"), True)
check("TERYT obrebu", rows[1], [teryt, teryt])
check("ulica i numer", rows[2] + rows[3], ["-"] * 4)
check("dzialka", rows[4], [parcel_id, parcel_id])
check("identyfikator budynku", rows[5], [attrs["id_budynku"]] * 2)
check("KW", rows[6], ["-", "-"])
kst = {"p": "101", "t": "102", "h": "103", "s": "104", "b": "105", "z": "106", "k": "107", "g": "108", "i": "109",
       "m": "110"}
check("rodzaj wg KST", rows[7], ["%s (%s)" % (kst[attrs["rodzaj_budynku"]], attrs["rodzaj_budynku"])] * 2)
storeys = "Nadziemnych: %s\nPodziemnych: %s" % (attrs["liczba_kondygnacji"], attrs["liczba_kondygnacji_podziemnych"])
check("kondygnacje", rows[8], [storeys, storeys])
area = float(attrs["powierzchnia_zabudowy"])
check("pole zabudowy", rows[9], ["%d" % area if area == int(area) else str(area)] * 2)
check("lokale", rows[10], [PREMISES, PREMISES])
# The moved corner has no surveyed point: the outline is partial, so the
# cell reads "-" (never the ring one corner short); the warning names the
# corner in geodetic axes: X the northing, Y the moved easting.
check("kontur bez przesunietego wierzcholka", rows[11], ["-", "-"])
x_moved, y_moved = corners[1][0], corners[1][1] + 0.5
nearest = min(math.hypot(x - x_moved, y - y_moved) for x, y in corners)
check("ostrzezenie", result["ostrzezenia"],
      ["WZDE budynku %s: wierzcholek X=%.2f Y=%.2f nie ma pikiety w TXT (najblizsza %.3f m) - kontur budynku "
       "niepelny, w wykazie \"-\". Wykonaj eksport TXT operatu (pikiety w wierzcholkach) i wygeneruj WZDE ponownie." %
       (single, x_moved, y_moved, nearest)])
check("metadane", result["metadane"], {"dzialka_numer": parcel_id.rsplit(".", 1)[-1], "dzialki_budynku": [parcel_id]})
# Without --json: the path written alone on standard output, the metadata
# and the warning as lines on standard error.
proc = run("document", "wzde-budynek-rysunek", "--project", db, "--change", change, "--out", moved_out)
check("wynik bez --json: sama sciezka pliku", proc.stdout.splitlines(), [moved_out])
lines = proc.stderr.splitlines()
check("metadane bez --json", [line for line in lines if line.startswith("Metadane: ")],
      ["Metadane: " + json.dumps(result["metadane"], ensure_ascii=False)])
# (Warnings go to standard error, as for every command.)
check("ostrzezenia bez --json", [line for line in proc.stderr.splitlines() if line.startswith("Ostrzeżenie: ")],
      ["Ostrzeżenie: " + w for w in result["ostrzezenia"]])

# --save: the list stored as a "wzde_budynek" document with its metadata, the
# bytes those of the --out file, the JSON alone on standard output.
folder = os.path.join(WORK, "folder_projektu")
os.makedirs(folder)
with sqlite3.connect(db) as connection:
    connection.execute("UPDATE projekty SET folder_path = ?", (folder,))
saved_out = os.path.join(WORK, "zapisany.docx")
proc = run("document", "wzde-budynek-rysunek", "--project", db, "--change", change, "--entities", entities_path,
           "--out", saved_out, "--save", "--json")
check("zapis: metadane w JSON", json.loads(proc.stdout)["metadane"], result["metadane"])
check("zapis: wiersz zapisu", [line for line in proc.stderr.splitlines() if line.startswith("Zapisano dokument ID=")
                               and line.endswith("w bazie projektu (bez wersji)")] != [], True)
with sqlite3.connect(db) as connection:
    typ, nazwa, plik_path, metadane = connection.execute(
        "SELECT typ_dokumentu, nazwa, plik_path, metadane_json FROM operat_dokumenty").fetchone()
# Without --nazwa the list is named after the building of its change record.
check("zapis: typ i nazwa", (typ, nazwa),
      ("wzde_budynek", "Wykaz zmian danych ewidencyjnych budynku z rysunku (budynek 7)"))
stored_meta = {k: v for k, v in json.loads(metadane).items() if k not in ("zrodla_dokumentu", "historia_wersji")}
check("zapis: metadane w bazie", stored_meta, result["metadane"])
with open(os.path.join(folder, plik_path), "rb") as f, open(saved_out, "rb") as g:
    check("zapis: bajty", f.read() == g.read(), True)
run("document", "wzde-budynek-rysunek", "--project", db, "--change", change, "--nazwa", "X", expect=2)

soffice = shutil.which("soffice") or shutil.which("libreoffice")
if soffice:
    pdfs = documents_check.convert_with_libreoffice(os.path.join(WORK, "pdf"), [moved_out])
    check("PDF", len(pdfs), 1)
    for path, data in pdfs.items():
        check("%s: strony" % os.path.basename(path), len(documents_check.page_sizes(data)) >= 1, True)

# 3. Errors: bad arguments exit 2; a malformed record exits 1 naming its
# field; an existing output file survives a failed run.
with open(moved_out, "rb") as f:
    before = f.read()
run("document", "wzde-budynek-rysunek", "--project", db, expect=2)
run("document", "wzde-budynek-rysunek", "--change", change, expect=2)
run("document", "wzde-budynek-rysunek", "--project", db, "--change", change, "--zle", "1", expect=2)
run("document", "wzde-budynek-rysunek", "--project", db, "--change", change, "--id", "x", expect=2)
bad = write_json("zly.json", {"status": "modified", "new_points": [[1, 2], "3 4"], "new_attributes": {}})
proc = run("document", "wzde-budynek-rysunek", "--project", db, "--change", bad, "--out", moved_out, expect=1)
check("zly rekord", "pole \u201enew_points[1]\u201d musi być parą liczb (Y, X) albo mapą {x, y}, a jest: tekst '3 4'"
      in proc.stderr, True)
proc = run("document", "wzde-budynek-rysunek", "--project", db, "--change", change, "--id", "999",
           "--out", moved_out, "--json", expect=1)
check("brak projektu", "Nie znaleziono projektu o ID 999" in proc.stderr, True)
check("--json po bledzie", json.loads(proc.stdout), {"metadane": None, "ostrzezenia": []})
with open(moved_out, "rb") as f:
    check("plik po nieudanym przebiegu", f.read() == before, True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok: %d budynki, kontur %s%s" % (len(chosen), rows[11][1], "" if soffice else " (bez LibreOffice)"))
sys.exit(0 if soffice else 77)
