#!/usr/bin/env python3
"""End to end on a small hand-written register (tools/tests/data): a base
state of parcels 101, 102 and 103 with eight boundary points and one
building on 102, and a new state in which 101 is divided into 101/1 and
101/2 (new points 19 and 20), point 18 of 103 is moved 0.40 m (103 grows to
0.2020 ha) and the building is extended (120 -> 150 m2, one storey -> two).
`kalviron project init` seeds the project (--stan-nowy, --mapping auto,
--txt field points; a second one also --przed-podzialem for the land-change
workbook) and every kind of `kalviron document` is generated; python-docx
and openpyxl read them back against this script's own reading of the GML
files: parcel and building numbers, areas, land register numbers and point
numbers.  The technical report of a survey without changes lists no
comparison map.

  documents_fixture_check.py KALVIRON DATA_DIR WORK_DIR
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ET

try:
    import docx  # python3-docx
    import openpyxl
except ImportError:
    print("python3-docx lub python3-openpyxl nie jest zainstalowany: test pominiety")
    sys.exit(77)

KALVIRON, DATA, WORK = sys.argv[1:4]
E = "{ewidencjaGruntowIBudynkow:1.0}"
G = "{http://www.opengis.net/gml/3.2}"
X = "{http://www.w3.org/1999/xlink}"
from command_check import check, failures, run, start, write_json  # noqa: E402
start(KALVIRON, WORK)


def read_register(path):
    """Parcels (number -> identifier, area text, KW, point numbers in ring
    order), points (number -> (x, y) text) and buildings of a GML file."""
    root = ET.parse(path).getroot()
    points, by_gml_id = {}, {}
    for p in root.iter(E + "EGB_PunktGraniczny"):
        nr = p.findtext(E + "idPunktu").rsplit(".", 1)[-1]
        x, y = p.findtext(".//" + G + "pos").split()
        points[nr] = ("%.2f" % float(x), "%.2f" % float(y))
        by_gml_id[p.get(G + "id")] = nr
    parcels, parcel_by_gml_id = {}, {}
    for d in root.iter(E + "EGB_DzialkaEwidencyjna"):
        ident = d.findtext(E + "idDzialki")
        nr = ident.rsplit(".", 1)[-1]
        parcels[nr] = {"id": ident, "pow": d.findtext(E + "poleEwidencyjne"), "kw": d.findtext(E + "numerKW"),
                       "punkty": [by_gml_id[r.get(X + "href")] for r in d.findall(E + "punktGranicyDzialki")]}
        parcel_by_gml_id[d.get(G + "id")] = ident
    buildings = []
    for b in root.iter(E + "EGB_Budynek"):
        ring = [float(v) for v in b.findtext(".//" + G + "posList").split()]
        buildings.append({"id": b.findtext(E + "idBudynku"), "pow": b.findtext(E + "powZabudowy"),
                          "nadz": b.findtext(E + "liczbaKondygnacjiNadziemnych"),
                          "dzialki": [parcel_by_gml_id[r.get(X + "href")] for r in b.findall(E + "dzialkaZabudowana")],
                          "naroza": list(zip(ring[0::2], ring[1::2]))[:-1]})
    return parcels, points, buildings


def read_field_points(path):
    out = {}
    for line in open(path, encoding="utf-8"):
        nr, x, y = line.split()
        out[(float(x), float(y))] = nr
    return out


def rows_of(path, table=-1):
    """The cell texts of each row of a table, each spanned cell once."""
    t = docx.Document(path).tables[table]
    rows = []
    for r in t.rows:
        seen = []
        for c in r.cells:
            if c._tc not in seen:
                seen.append(c._tc)
        rows.append([docx.table._Cell(tc, t).text for tc in seen])
    return rows


def all_texts(path):
    document = docx.Document(path)
    out = [p.text for p in document.paragraphs]
    for i in range(len(document.tables)):
        for row in rows_of(path, i):
            out.extend(row)
    return out


def ha(text):
    return "%.4f" % float(text)


def ha_comma(text):
    return ha(text).replace(".", ",")


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
base_gml = os.path.join(DATA, "operat_stan_bazowy.gml")
new_gml = os.path.join(DATA, "operat_stan_nowy.gml")
txt = os.path.join(DATA, "operat_pomiar.txt")
base, base_points, base_buildings = read_register(base_gml)
new, new_points, new_buildings = read_register(new_gml)
field = read_field_points(txt)
# The fixture itself: a division, one moved point, one changed building.
check("podzial 101", sorted(n for n in new if n.startswith("101/")), ["101/1", "101/2"])
moved = sorted(n for n in base_points if base_points[n] != new_points[n])
check("jeden przesuniety punkt", moved, ["18"])
added = sorted(set(new_points) - set(base_points))
check("nowe punkty", added, ["19", "20"])
old_b, new_b = base_buildings[0], new_buildings[0]
check("zmieniony budynek", (old_b["id"] == new_b["id"], old_b["pow"] != new_b["pow"]), (True, True))

SETS = ["--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb Drugi", "--set", "zgl_id_obreb=061304_5.0012",
        "--set", "numer_zgloszenia=GN.6640.1.2025", "--set", "zgl_wykonawca_nazwa=Geo-Test",
        "--set", "zgl_kierownik=Jan Kowalski", "--set", "kierownik_nr_upr=12345",
        "--set", "zgl_cel=aktualizacja operatu"]
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", base_gml, "--stan-nowy", new_gml, "--mapping", "auto", "--txt", txt,
    "--txt-teren", txt, "--subject", "101,102,103", *SETS)
with sqlite3.connect(db) as connection:
    ids = dict(connection.execute("SELECT numer_dzialki, id FROM dzialki").fetchall())
    (building_id,) = connection.execute("SELECT id FROM budynki").fetchone()
    (mapping,) = connection.execute("SELECT mapowanie_dzialek_json FROM projekty").fetchone()
check("mapowanie auto", json.loads(mapping), {"101": ["101/1", "101/2"], "102": ["102"], "103": ["103"]})
D = "06.05.2025"

# Cover and contents: the notification number and the precinct.
for kind in ("okladka", "spis-tresci"):
    out = os.path.join(WORK, kind + ".docx")
    run("document", kind, "--project", db, "--out", out, "--data-dokumentu", D)
    check(kind + ": plik", os.path.getsize(out) > 0, True)
cover = rows_of(os.path.join(WORK, "okladka.docx"), 0)
check("okladka: dzialki", [r[1] for r in cover if r[0] == "Działki przedmiotowe"], ["101, 102, 103"])
check("okladka: obreb", [r[1] for r in cover if r[0] == "Obręb ewidencyjny"],
      ["Obręb Drugi (%s)" % base["101"]["id"].rsplit(".", 1)[0]])
contents = [p.text for p in docx.Document(os.path.join(WORK, "spis-tresci.docx")).paragraphs]
check("spis-tresci: dzialki", [t for t in contents if t.startswith("Działki:")], ["Działki: 101, 102, 103"])

# The parcel change list: each base parcel beside the new-state parcels that replace it.
out = os.path.join(WORK, "wzde_dzialki.docx")
run("document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(str(ids[n]) for n in ("101", "102", "103")),
    "--out", out, "--data-dokumentu", D)
rows = [r for r in rows_of(out) if len(r) >= 10 and r[2][:1].isdigit()]
check("wzde-dzialki: wiersze", len(rows), 3)
successors = {"101": ["101/1", "101/2"], "102": ["102"], "103": ["103"]}
for row, nr in zip(rows, ("101", "102", "103")):
    check("wzde-dzialki %s: stan dotychczasowy" % nr, (row[2], row[3]),
          (nr + "\n" + base[nr]["id"], ha_comma(base[nr]["pow"])))
    succ = successors[nr]
    check("wzde-dzialki %s: stan nowy" % nr, row[6], "\n".join(succ + [new[s]["id"] for s in succ]))
    check("wzde-dzialki %s: pow. nowa" % nr, row[7], ha_comma(str(sum(float(new[s]["pow"]) for s in succ))))
    check("wzde-dzialki %s: uzytki" % nr, (row[4], row[8]), ("R-RIVa", "R-RIVa"))
suma = [r for r in rows_of(out) if "SUMA" in r]
check("wzde-dzialki: SUMA", (suma[0][5], suma[0][9]),
      (ha_comma(str(sum(float(p["pow"]) for p in base.values()))),
       ha_comma(str(sum(float(p["pow"]) for p in new.values())))))

# The building change list of the base building.
out = os.path.join(WORK, "wzde_budynek.docx")
run("document", "wzde-budynek", "--project", db, "--spec", write_json("b.json", {"typ": "baza", "id": building_id}),
    "--out", out, "--data-dokumentu", D)
rows = {r[1]: r[2:] for r in rows_of(out, 0) if len(r) == 4}
check("wzde-budynek: identyfikator", rows.get("Identyfikator budynku"), [old_b["id"], new_b["id"]])
check("wzde-budynek: dzialki", rows.get("Identyfikator działek, na których położony jest budynek"),
      [old_b["dzialki"][0], new_b["dzialki"][0]])
area_row = rows.get("Pole powierzchni zabudowy (z dokł. zapisu do 1m²)", ["", ""])
check("wzde-budynek: pole zabudowy (liczby)", [float(v) for v in area_row], [float(old_b["pow"]), float(new_b["pow"])])
check("wzde-budynek: kondygnacje", rows.get("Liczba kondygnacji"),
      ["Nadziemnych: %s\nPodziemnych: 0" % old_b["nadz"], "Nadziemnych: %s\nPodziemnych: 0" % new_b["nadz"]])
outline = [field[c] for c in new_b["naroza"]]
# The old column holds "-"; the new outline runs through the surveyed points on its corners.
check("wzde-budynek: kontur", rows.get("Kontur budynku"), ["-", ",".join(outline + outline[:1])])


def point_rows(path):
    return [r for r in rows_of(path) if r and r[0].isdigit()]


# The boundary-point change lists: parcel 103 with its moved point, 101 in division mode.
out = os.path.join(WORK, "wzde_punkty_103.docx")
run("document", "wzde-punkty", "--project", db, "--dzialki", str(ids["103"]), "--out", out, "--save",
    "--data-dokumentu", D)
rows = point_rows(out)
check("wzde-punkty 103: punkty", [r[2] for r in rows], base["103"]["punkty"])
check("wzde-punkty 103: wspolrzedne", [(r[4], r[5], r[12], r[13]) for r in rows],
      [base_points[n] + new_points[n] for n in base["103"]["punkty"]])


def red_cells(path):
    """(point number, column) of every cell of the point rows holding a red run."""
    out = []
    for row in docx.Document(path).tables[-1].rows:
        cells = row.cells
        if not cells[0].text.isdigit():
            continue
        for c, cell in enumerate(cells):
            if any(run.font.color is not None and run.font.color.type is not None and str(run.font.color.rgb) == "FF0000"
                   for p in cell.paragraphs for run in p.runs):
                out.append((cells[2].text, c))
    return out


# Only the changed coordinate of the moved point is red.
check("wzde-punkty 103: czerwone komorki", red_cells(out), [("18", 12)])
out = os.path.join(WORK, "wzde_punkty_101.docx")
run("document", "wzde-punkty", "--project", db, "--dzialki", str(ids["101"]), "--division", "--out", out)
rows = point_rows(out)
check("wzde-punkty 101: punkty", [(r[2], r[10]) for r in rows], [(n, n) for n in base["101"]["punkty"]])
run("document", "wzde-punkty-multi", "--project", db, "--dzialki", ",".join(str(ids[n]) for n in ("101", "102", "103")),
    "--division", "--out-dir", os.path.join(WORK, "multi"), "--data-dokumentu", D)
check("wzde-punkty-multi: data dokumentu",
      any(D in t for t in all_texts(os.path.join(WORK, "multi", "wzde_punkty_%d.docx" % ids["101"]))), True)
for nr in ("101", "102", "103"):
    rows = point_rows(os.path.join(WORK, "multi", "wzde_punkty_%d.docx" % ids[nr]))
    kept = [r for r in rows if r[2] != "-"]
    check("wzde-punkty-multi %s: punkty" % nr, [(r[2], r[10]) for r in kept], [(n, n) for n in base[nr]["punkty"]])
    check("wzde-punkty-multi %s: wspolrzedne" % nr, [(r[4], r[5], r[12], r[13]) for r in kept],
          [base_points[n] + new_points[n] for n in base[nr]["punkty"]])
    # The division's new points on the divided parcel's boundary, none elsewhere.
    check("wzde-punkty-multi %s: nowe punkty" % nr, sorted((r[10], r[12], r[13]) for r in rows if r[2] == "-"),
          sorted((n,) + new_points[n] for n in added) if nr == "101" else [])
rows = point_rows(os.path.join(WORK, "multi", "wzde_punkty_%d.docx" % ids["103"]))
check("wzde-punkty-multi 103: punkt przesuniety", [(r[10], r[12], r[13]) for r in rows if r[2] == "18"],
      [("18",) + new_points["18"]])

# The EGiB point list of the stored list of 103: kept points, then the moved one.
with sqlite3.connect(db) as connection:
    (doc_id,) = connection.execute("SELECT MAX(id) FROM operat_dokumenty").fetchone()
out = os.path.join(WORK, "wykaz_egib.docx")
run("document", "wykaz-egib", "--project", db, "--wzde", str(doc_id), "--out", out, "--data-dokumentu", D)
tables = [rows_of(out, i)[1:] for i in range(len(docx.Document(out).tables))]
check("wykaz-egib: punkty zachowane", sorted(r[0] for r in tables[0]), sorted(set(base["103"]["punkty"]) - {"18"}))
check("wykaz-egib: punkt zmieniony", [tuple(r[:4]) for r in tables[1]], [("18", "18") + new_points["18"]])

# The detail-point list: every field point once.
out = os.path.join(WORK, "wykaz_szczegolow.docx")
run("document", "wykaz-szczegolow", "--project", db, "--out", out, "--data-dokumentu", D)
check("wykaz-szczegolow: punkty", sorted(r[0] for r in rows_of(out)[1:]), sorted(field.values()))

# The land-change workbook: the divided parcel with its successors and land register numbers.
db2 = os.path.join(WORK, "podzial.sqlite")
run("project", "init", db2, "--gml", base_gml, "--stan-nowy", new_gml, "--przed-podzialem", base_gml,
    "--mapping", "auto", "--subject", "101,102,103", "--folder", os.path.join(WORK, "operat2"), *SETS)
proc = run("document", "wykaz-gruntowy", "--project", db2, "--out-dir", os.path.join(WORK, "grunt"))
first_workbook = os.path.join(WORK, "grunt", "wykaz_zmian_gruntowych_1.xlsx")
check("wykaz-gruntowy: pierwszy skoroszyt", proc.stdout.splitlines()[:1], [first_workbook])
check("wykaz-gruntowy: jego grupa", "kalviron document wykaz-gruntowy: %s: dzialka 101" % first_workbook
      in proc.stderr.splitlines(), True)
ws = openpyxl.load_workbook(os.path.join(WORK, "grunt", "wykaz_zmian_gruntowych_1.xlsx")).active
v = lambda ref: ("" if ws[ref].value is None else str(ws[ref].value)).strip()  # noqa: E731
check("wykaz-gruntowy: KW", v("A6"), base["101"]["kw"])
check("wykaz-gruntowy: dzialka stara", (v("C6"), v("D6")), ("101\n" + base["101"]["id"], ha_comma(base["101"]["pow"])))
check("wykaz-gruntowy: nastepcy", [(v("G%d" % r), v("H%d" % r)) for r in (6, 7)],
      [(s + "\n" + new[s]["id"], ha_comma(new[s]["pow"])) for s in ("101/1", "101/2")])
# The other parcels in one workbook, each beside its own land register number.
ws = openpyxl.load_workbook(os.path.join(WORK, "grunt", "wykaz_zmian_gruntowych_2.xlsx")).active
check("wykaz-gruntowy 2: dzialki", [(v("A%d" % r), v("C%d" % r), v("D%d" % r), v("G%d" % r), v("H%d" % r))
                                    for r in (6, 7)],
      [(base[n]["kw"], n + "\n" + base[n]["id"], ha_comma(base[n]["pow"]), n + "\n" + new[n]["id"],
        ha_comma(new[n]["pow"])) for n in ("102", "103")])

# The drawing-record kinds: the division of 101 and the changed building.
uses = lambda area: [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": area}]  # noqa: E731


def parcel_attrs(state, nr):
    return {"numer_dzialki": nr, "identyfikator_dzialki": state[nr]["id"],
            "pole_ewidencyjne": state[nr]["pow"], "dokladnosc_reprezentacji_pola": "1"}


parent = {"status": "modified", "numer": "101", "old_attributes": parcel_attrs(base, "101"),
          "new_attributes": parcel_attrs(base, "101"), "powierzchnia_stara": base["101"]["pow"]}
children = [{"status": "new", "numer": s, "old_attributes": {}, "new_attributes": parcel_attrs(new, s),
             "powierzchnia_nowa": new[s]["pow"]} for s in ("101/1", "101/2")]
out = os.path.join(WORK, "wzde_podzial_rysunek.docx")
run("document", "wzde-podzial-rysunek", "--project", db, "--parent", write_json("rodzic.json", parent),
    "--children", write_json("dzieci.json", children), "--landuse-parent", write_json("lp.json", uses(base["101"]["pow"])),
    "--landuse-children", write_json("lc.json", {s: uses(new[s]["pow"]) for s in ("101/1", "101/2")}),
    "--out", out, "--data-dokumentu", D)
rows = [r[2:10] for r in rows_of(out, 0) if len(r) == 11 and "061304_" in r[2] + r[6]]
check("wzde-podzial-rysunek: wiersze", rows,
      [["101  " + base["101"]["id"], ha_comma(base["101"]["pow"]), "R-RIVa", ha_comma(base["101"]["pow"]), "", "", "", ""]]
      + [["", "", "", "", s + "  " + new[s]["id"], ha_comma(new[s]["pow"]), "R-RIVa", ha_comma(new[s]["pow"])]
         for s in ("101/1", "101/2")])

drawing = lambda corners: [[y, x] for x, y in corners]  # noqa: E731
change = {"status": "modified", "local_id": "B-102_BUD.1", "numer": "", "old_points": drawing(old_b["naroza"]),
          "new_points": drawing(new_b["naroza"]),
          "old_attributes": {"id_budynku": old_b["id"], "powierzchnia_zabudowy": old_b["pow"],
                             "liczba_kondygnacji": old_b["nadz"]},
          "new_attributes": {"id_budynku": new_b["id"], "powierzchnia_zabudowy": new_b["pow"],
                             "liczba_kondygnacji": new_b["nadz"]}}
out = os.path.join(WORK, "wzde_budynek_rysunek.docx")
proc = run("document", "wzde-budynek-rysunek", "--project", db, "--change", write_json("zmiana.json", change),
           "--out", out, "--json", "--data-dokumentu", D)
result = json.loads(proc.stdout)
check("wzde-budynek-rysunek: data dokumentu", any(D in t for t in all_texts(out)), True)
check("wzde-budynek-rysunek: dzialki", result["metadane"].get("dzialki_budynku"), new_b["dzialki"])
rows = {r[1]: r[2:] for r in rows_of(out, 0) if len(r) == 4}
check("wzde-budynek-rysunek: pole zabudowy", rows.get("Pole powierzchni zabudowy (z dokł. zapisu do 1m²)"),
      [old_b["pow"], new_b["pow"]])
check("wzde-budynek-rysunek: kontur nowy", (rows.get("Kontur budynku") or ["", ""])[1],
      ",".join(outline + outline[:1]))

# The technical report of a survey without changes lists no comparison map.
report = {"typ_pomiaru": "osnowa", "nr_punktu_osnowy": "1203", "pliki_bazy": ["operat_stan_bazowy.gml"],
          "opis_prac": "Pomiar kontrolny granic.", "data_pomiaru": "05.03.2025", "bez_zmian": True,
          "mdcp_granice_zgodne": True}
out = os.path.join(WORK, "sprawozdanie.docx")
run("document", "sprawozdanie", "--project", db, "--data", write_json("dane.json", report), "--out", out)
texts = all_texts(out)
check("sprawozdanie: dzialki", any("101, 102, 103" in t for t in texts), True)
documents = [t for t in texts if "Dokumenty opracowane" not in t]
check("sprawozdanie bez zmian: brak mapy porownania w dokumentach",
      [t for t in documents if "Mapa porównania z terenem" in t], [])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
