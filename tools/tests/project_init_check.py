"""Reads a project seeded by `kalviron project init` with Python's own SQLite
module and checks each column against the register extract of the files.

Arguments: DB ID EXTRACT_BASE.json EXTRACT_OLD.json POINTS.json BASE.gml
OLD.gml BASE_SHA OLD_SHA FOLDER SUBJECTS"""

import datetime
import json
import os
import sqlite3
import sys

(db, project_id, extract_base, extract_old, points_json, base_gml, old_gml, base_sha, old_sha, folder,
 subjects) = sys.argv[1:]
base = json.load(open(extract_base, encoding="utf-8"))
old = json.load(open(extract_old, encoding="utf-8"))
points = json.load(open(points_json, encoding="utf-8"))
subjects = set(subjects.split(","))
failures = []


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r:.300} != {expected!r:.300}")


def unstamped(records, sha):
    out = []
    for record in records:
        expect("stamp", record.get("_operat_source_sha256"), sha)
        out.append({k: v for k, v in record.items() if k != "_operat_source_sha256"})
    return out


con = sqlite3.connect(db)
con.row_factory = sqlite3.Row
p = con.execute("select * from projekty where id = ?", (int(project_id),)).fetchone()
expect("folder_path", p["folder_path"], os.path.realpath(folder))
expect("nazwa_pracy", p["nazwa_pracy"], "Podział działki 811")
expect("zgl_data", datetime.date.fromisoformat(p["zgl_data"]), datetime.date(2024, 5, 6))
expect("zgl_obreb", p["zgl_obreb"], "Obręb 0012")
expect("epsg_kod", p["epsg_kod"], base["epsg_kod"])
# The old state: the rows each parcel's own entry records (every entry of the sample records one).
expect("every entry records rows", all(parcel["klasouzytki_z_opisu"] for parcel in base["parcels"]), True)
old_state = [dict(parcel, klasouzytki=parcel["klasouzytki_z_opisu"]) for parcel in base["parcels"]]
expect("gml_cache_json", json.loads(p["gml_cache_json"]), old_state)
expect("gml_kontury_uzytkow_json", json.loads(p["gml_kontury_uzytkow_json"]), base["kontury_uzytkow"])
expect("gml_kontury_klasyfikacyjne_json", json.loads(p["gml_kontury_klasyfikacyjne_json"]),
       base["kontury_klasyfikacyjne"])
expect("gml_stan_nowy_path", p["gml_stan_nowy_path"], os.path.realpath(base_gml))
expect("gml_stan_nowy_data", unstamped(json.loads(p["gml_stan_nowy_data"]), base_sha), base["parcels"])
expect("gml_stan_nowy_buildings", json.loads(p["gml_stan_nowy_buildings"]), base["buildings"])
expect("gml_przed_podzialem_path", p["gml_przed_podzialem_path"], os.path.realpath(old_gml))
expect("gml_przed_podzialem_data", unstamped(json.loads(p["gml_przed_podzialem_data"]), old_sha), old["parcels"])
expect("gml_przed_podzialem_punkty", json.loads(p["gml_przed_podzialem_punkty"]), old["punkty_graniczne"])
expect("txt_wspolrzedne_json", json.loads(p["txt_wspolrzedne_json"]), points["punkty"])
expect("txt_wspolrzedne_terenowe_json", p["txt_wspolrzedne_terenowe_json"], None)
expect("mapowanie_punktow_json", p["mapowanie_punktow_json"], None)
# Base and new state alike: each current parcel maps to its own number only.
expect("mapowanie_dzialek_json", json.loads(p["mapowanie_dzialek_json"]),
       {parcel["nr"]: [parcel["nr"]] for parcel in base["parcels"]})
expect("distinct stamps", base_sha != old_sha, True)

rows = con.execute("select * from dzialki where projekt_id = ? order by id", (int(project_id),)).fetchall()
expect("parcel rows", len(rows), len(base["parcels"]))
ids_by_gml_id = {}
for row, parcel in zip(rows, old_state):
    expect("numer_dzialki", row["numer_dzialki"], parcel["nr"])
    expect("identyfikator_pelny " + parcel["nr"], row["identyfikator_pelny"], parcel["id_full"])
    expect("powierzchnia " + parcel["nr"], row["powierzchnia"], parcel["pow"])
    expect("czy_przedmiotowa " + parcel["nr"], bool(row["czy_przedmiotowa"]), parcel["nr"] in subjects)
    expect("klasouzytki_json " + parcel["nr"], json.loads(row["klasouzytki_json"]), parcel["klasouzytki"])
    expect("geometria_json " + parcel["nr"], json.loads(row["geometria_json"]), parcel["geometry"])
    expect("punkty_graniczne_json " + parcel["nr"], json.loads(row["punkty_graniczne_json"]), parcel["_points"])
    expect("numer_kw " + parcel["nr"], row["numer_kw"], parcel["kw"])
    expect("jrg_nr " + parcel["nr"], row["jrg_nr"], parcel["jrg_nr"])
    ids_by_gml_id[parcel["gml_id"]] = row["id"]
expect("subject rows", sum(1 for row in rows if row["czy_przedmiotowa"]), 2)

rows = con.execute("select * from budynki where projekt_id = ? order by id", (int(project_id),)).fetchall()
# A building the register ended (koniecObiekt: the sample's two demolished ones) is no row.
standing = [b for b in base["buildings"] if not b["koniec_obiekt"]]
expect("ended buildings", len(base["buildings"]) - len(standing), 2)
expect("building rows", len(rows), len(standing))
for row, building in zip(rows, standing):
    what = building["id"]
    expect("identyfikator_budynku", row["identyfikator_budynku"], building["id"])
    expect("powierzchnia_zabudowy " + what, row["powierzchnia_zabudowy"], float(building["powierzchnia"]))
    expect("kondygnacje " + what, (row["liczba_kondygnacji_nadziemnych"], row["liczba_kondygnacji_podziemnych"]),
           (building["kondygnacje_nadziemne"], building["kondygnacje_podziemne"]))
    expect("rodzaj_budynku " + what, row["rodzaj_budynku"], building["rodzaj"])
    expect("adres_json " + what, json.loads(row["adres_json"]), building["adres"])
    expect("geometria_json " + what, json.loads(row["geometria_json"]), building["geometria"])
    expect("dzialka_id " + what, row["dzialka_id"], ids_by_gml_id.get(building["dzialka_gml_id"]))
    expect("dzialki_ids_json " + what, json.loads(row["dzialki_ids_json"]),
           [ids_by_gml_id[g] for g in building["dzialki_gml_ids"] if g in ids_by_gml_id])
    extra = json.loads(row["_extra"])
    expect("local ids " + what, (extra.get("lokalny_id"), extra.get("gml_id"), extra.get("_gml_id")),
           (building["lokalny_id"], building["gml_id"], building["_gml_id"]))
expect("buildings on a parcel", all(row["dzialka_id"] is not None for row in rows), True)

rows = con.execute("select * from punkty_graniczne where projekt_id = ? order by id", (int(project_id),)).fetchall()
expect("point rows", len(rows), len(base["punkty_graniczne"]))
shared = 0
for row, point in zip(rows, base["punkty_graniczne"]):
    expect("id_punktu", row["id_punktu"], point["id"])
    expect("x " + point["id"], row["x"], float(point["x"]))
    expect("y " + point["id"], row["y"], float(point["y"]))
    expect("spd isd stb " + point["id"], (row["spd"], row["isd"], row["stb"]), (point["spd"], point["isd"], point["stb"]))
    expect("pelne_dane_json " + point["id"], json.loads(row["pelne_dane_json"]), point)
    related = [parcel["nr"] for parcel in base["parcels"]
               if any(v.get("id_punktu") == point["id"] for v in parcel["_points"])]
    expect("dzialki_powiazane_json " + point["id"], json.loads(row["dzialki_powiazane_json"]), related)
    shared += len(related) > 1
expect("points shared by parcels", shared > 0, True)

if failures:
    print("\n".join(failures[:40]))
    sys.exit(1)
