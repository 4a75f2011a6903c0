#!/usr/bin/env python3
"""`kalviron document ... --save` of the boundary-point lists, the coordinate
lists, the building change lists and the drawing change lists, on a project
seeded by `kalviron project init` from a copy of the EGiB sample (the new
state the same file), its folder the test's own: each document stored as one
row of the right type and name whose file holds the bytes of the --out file;
the boundary-point list stored with the metadata it prints, so that
`wykaz-egib --wzde` reads the saved document back; one stored list per
parcel and per building, a later list of the same parcel or building a new
version of it; the cover and the contents under their kind's type and
name, one of each per project; with --json the JSON alone on standard
output and the save line on standard error; --save without --out writes no
file; bad arguments.

  document_save_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
POINTS_NAME = "Wykaz zmian danych ewidencyjnych punktów (działka ID=%d)"
BUILDING_NAME = "Wykaz zmian danych ewidencyjnych budynku (budynek ID=%d)"


def fail(message):
    raise SystemExit("BLAD: " + message)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: %r, oczekiwano %r" % (what, got, wanted))


def run(*args, expect_code=0):
    proc = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK)
    if proc.returncode != expect_code:
        fail("kalviron %s: kod %d (oczekiwano %d)\n%s%s" % (" ".join(args), proc.returncode, expect_code,
                                                           proc.stdout, proc.stderr))
    return proc


def write_json(name, value):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(value, handle, ensure_ascii=False)
    return path


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def rows(database):
    with sqlite3.connect(database) as connection:
        return {r[0]: r[1:] for r in connection.execute(
            "SELECT id, typ_dokumentu, nazwa, plik_path, storage_type, metadane_json FROM operat_dokumenty")}


def saved_line_id(text):
    """The id of the only save line in `text`."""
    lines = [line for line in text.splitlines() if line.startswith("Zapisano dokument ID=")]
    expect("wiersze zapisu w %r" % text[-300:], len(lines), 1)
    return int(lines[0][len("Zapisano dokument ID="):].split()[0])


def generator_metadata(text):
    """The stored metadata without the keys the store adds itself."""
    metadata = json.loads(text)
    for key in ("zrodla_dokumentu", "historia_wersji"):
        metadata.pop(key, None)
    return metadata


def check_stored(database, folder, what, dokument_id, typ, nazwa, out):
    stored = rows(database).get(dokument_id)
    if stored is None:
        fail("%s: brak wiersza %d" % (what, dokument_id))
    expect(what + ": typ i nazwa", stored[:2], (typ, nazwa))
    expect(what + ": sposob przechowania", stored[3], "file")
    if read(os.path.join(folder, stored[2])) != read(out):
        fail("%s: plik %s nie ma bajtow %s" % (what, stored[2], out))
    return stored


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    gml = os.path.join(WORK, "stan.gml")
    shutil.copy(os.path.join(SAMPLES, "dane-EGiB.gml"), gml)
    database = os.path.join(WORK, "projekt.sqlite")
    folder = os.path.join(WORK, "operat")
    run("project", "init", database, "--gml", gml, "--stan-nowy", gml, "--folder", folder)
    with sqlite3.connect(database) as connection:
        parcel = connection.execute("SELECT id FROM dzialki WHERE numer_dzialki = '809/2'").fetchone()[0]
        other = connection.execute("SELECT min(id) FROM dzialki WHERE id <> ?", (parcel,)).fetchone()[0]

    # The boundary-point list: the metadata alone on standard output, the
    # save line on standard error, the row of type "wzde_punkt" named after
    # its parcel holding that metadata.
    points_out = os.path.join(WORK, "wzde_punkty.docx")
    proc = run("document", "wzde-punkty", "--project", database, "--dzialki", str(parcel), "--out", points_out,
               "--save", "--json")
    printed = json.loads(proc.stdout)
    points_id = saved_line_id(proc.stderr)
    if "(bez wersji)" not in proc.stderr:
        fail("pierwszy zapis wzde-punkty nie jest dokumentem bez wersji: " + proc.stderr[-300:])
    stored = check_stored(database, folder, "wzde-punkty", points_id, "wzde_punkt", POINTS_NAME % parcel, points_out)
    expect("wzde-punkty: metadane w bazie", generator_metadata(stored[4]), printed)
    if not printed["mapowanie_punktow"]:
        fail("wzde-punkty: brak wydarzen mapowania w metadanych")

    # The EGiB list of the saved change list, itself saved.
    egib_out = os.path.join(WORK, "wykaz_egib.docx")
    proc = run("document", "wykaz-egib", "--project", database, "--wzde", str(points_id), "--out", egib_out,
               "--save", "--nazwa", "Wykaz EGiB działki 809/2")
    if "[WYKAZ EGIB] Mapowanie: %d zdarzen" % len(printed["mapowanie_punktow"]) not in proc.stderr:
        fail("wykaz-egib nie odczytal mapowania zapisanego wykazu: " + proc.stderr[-400:])
    # Without --json the save line is a result, on standard output.
    check_stored(database, folder, "wykaz-egib", saved_line_id(proc.stdout), "wykaz_punktow_egib",
                 "Wykaz EGiB działki 809/2", egib_out)

    # The other lists, one row each (the table: kind, its arguments, type, name).
    points = write_json("punkty.json", [{"id": "7", "x": "5432100.12", "y": "6543210.50", "kod": "ogr"},
                                        {"id": "8", "x": "5432101.00", "y": "6543211.00"}])
    old_attributes = {"numer_dzialki": "809/1", "identyfikator_dzialki": "061304_5.0012.809/1",
                      "pole_ewidencyjne": "0.2500", "dokladnosc_reprezentacji_pola": "2"}
    change = write_json("zmiana.json", {"status": "modified", "numer": "809/1", "old_attributes": old_attributes,
                                        "new_attributes": dict(old_attributes, pole_ewidencyjne="0.2400")})
    parent = write_json("dzielona.json", {"status": "deleted", "numer": "809/1", "old_attributes": old_attributes,
                                          "new_attributes": old_attributes, "powierzchnia_nowa": 0})
    children = write_json("wynikowe.json", [
        {"status": "new", "numer": n, "powierzchnia_nowa": a,
         "new_attributes": {"identyfikator_dzialki": "061304_5.0012." + n, "pole_ewidencyjne": str(a)}}
        for n, a in (("809/3", 0.15), ("809/4", 0.1))])
    cases = [
        (["wykaz-szczegolow", "--points", points], "wykaz_szczegolow", "Wykaz współrzędnych punktów szczegółów"),
        (["wzde-dzialka-rysunek", "--change", change], "wzde_dzialka",
         "Wykaz zmian danych ewidencyjnych działki z rysunku (działka 809/1)"),
        (["wzde-podzial-rysunek", "--parent", parent, "--children", children, "--json"], "wzde_dzialka",
         "Wykaz zmian danych ewidencyjnych podziału działki z rysunku (podział działki 809/1)"),
    ]
    for arguments, typ, nazwa in cases:
        out = os.path.join(WORK, arguments[0] + ".docx")
        proc = run("document", *arguments, "--project", database, "--out", out, "--save")
        if "--json" in arguments:
            # The JSON alone on standard output, naming the stored document.
            shown = json.loads(proc.stdout)
            dokument_id = saved_line_id(proc.stderr)
            expect(arguments[0] + ": JSON", shown, {"plik": out, "bajty": os.path.getsize(out),
                                                    "dokument_id": dokument_id})
        else:
            dokument_id = saved_line_id(proc.stdout + proc.stderr)
        check_stored(database, folder, arguments[0], dokument_id, typ, nazwa, out)
        # Saved again without --out: a new version of the same row, no file written.
        before = sorted(os.listdir(WORK))
        proc = run("document", *arguments, "--project", database, "--save")
        again = saved_line_id(proc.stdout + proc.stderr)
        expect(arguments[0] + ": ten sam dokument", again, dokument_id)
        if "(nowa wersja: " not in proc.stdout + proc.stderr:
            fail(arguments[0] + ": drugi zapis nie jest nowa wersja")
        expect(arguments[0] + ": bez pliku", sorted(os.listdir(WORK)), before)
        run("document", *arguments, "--project", database, "--nazwa", "X", expect_code=2)

    # The drawing list of another parcel is a document of its own, named
    # after it (its number from new_attributes, else its local_id); the
    # list of the first parcel stays whole.
    drawn = {nazwa: i for i, (typ, nazwa, *_rest) in rows(database).items() if typ == "wzde_dzialka"}
    first_drawn = drawn["Wykaz zmian danych ewidencyjnych działki z rysunku (działka 809/1)"]
    for record, nazwa in (
            ({"status": "new", "new_attributes": {"numer_dzialki": "809/7"}}, "(działka 809/7)"),
            ({"status": "new", "local_id": "L-12"}, "(działka L-12)"),
            ({"status": "new"}, None)):
        path = write_json("inna_zmiana.json", record)
        proc = run("document", "wzde-dzialka-rysunek", "--change", path, "--project", database, "--save")
        stored = rows(database)[saved_line_id(proc.stdout + proc.stderr)]
        wanted = "Wykaz zmian danych ewidencyjnych działki z rysunku" + (" " + nazwa if nazwa else "")
        expect("wzde-dzialka-rysunek %r: nazwa" % record, stored[1], wanted)
        if "(bez wersji)" not in proc.stdout + proc.stderr:
            fail("wzde-dzialka-rysunek %r: zapisano jako wersje innej listy" % record)
    expect("lista dzialki 809/1 nietknieta", len(json.loads(rows(database)[first_drawn][4])["historia_wersji"]), 1)

    # Several parcels: one stored list per parcel, with its metadata; the
    # list of the parcel saved above becomes a new version of it.
    outdir = os.path.join(WORK, "multi")
    proc = run("document", "wzde-punkty-multi", "--project", database, "--dzialki", "%d,%d" % (parcel, other),
               "--out-dir", outdir, "--save", "--json", "--mimo-brakow")
    listed = json.loads(proc.stdout)
    expect("multi: dzialki", [d["dzialka_id"] for d in listed], [parcel, other])
    expect("multi: jeden zapis na dzialke",
           [line.startswith("Zapisano dokument ID=") for line in proc.stderr.splitlines()].count(True), 2)
    if "(bez wersji)" not in proc.stderr:
        fail("multi: lista drugiej dzialki nie jest nowym dokumentem")
    expect("multi: nowa wersja dokumentu dzialki", listed[0]["dokument_id"], points_id)
    if listed[1]["dokument_id"] == points_id:
        fail("multi: listy dwoch dzialek w jednym dokumencie")
    for entry in listed:
        stored = check_stored(database, folder, "multi %d" % entry["dzialka_id"], entry["dokument_id"],
                              "wzde_punkt", POINTS_NAME % entry["dzialka_id"], os.path.join(outdir, entry["plik"]))
        history = json.loads(stored[4]).get("historia_wersji")
        expect("multi: metadane %d" % entry["dzialka_id"], generator_metadata(stored[4]), entry["metadane"])
        expect("multi: historia %d" % entry["dzialka_id"], len(history or []),
               1 if entry["dokument_id"] == points_id else 0)
    # The newer list of the parcel is what wykaz-egib reads now.
    run("document", "wykaz-egib", "--project", database, "--wzde", str(listed[1]["dokument_id"]),
        "--out", os.path.join(WORK, "wykaz_egib_2.docx"))

    # The lists of two buildings are two documents named after their
    # buildings; the first building's list saved again is a new version of it.
    with sqlite3.connect(database) as connection:
        buildings = [row[0] for row in connection.execute("SELECT id FROM budynki ORDER BY id LIMIT 2")]
    expect("dwa budynki w bazie", len(buildings), 2)
    building_ids = []
    for building in buildings + buildings[:1]:
        spec = write_json("budynek.json", {"typ": "baza", "id": building})
        proc = run("document", "wzde-budynek", "--project", database, "--spec", spec, "--save")
        building_ids.append(saved_line_id(proc.stdout + proc.stderr))
        expect("wzde-budynek %d: nazwa" % building, rows(database)[building_ids[-1]][:2],
               ("wzde_budynek", BUILDING_NAME % building))
    if building_ids[0] == building_ids[1]:
        fail("wzde-budynek: listy dwoch budynkow w jednym dokumencie")
    expect("wzde-budynek: ten sam budynek", building_ids[2], building_ids[0])
    if "(nowa wersja: " not in proc.stdout + proc.stderr:
        fail("wzde-budynek: ponowny zapis budynku nie jest nowa wersja")
    manual = write_json("reczny.json", {"typ": "reczny", "dane": {"id": "061304_5.0012.900_BUD", "powierzchnia": 42.5}})
    proc = run("document", "wzde-budynek", "--project", database, "--spec", manual, "--save")
    expect("wzde-budynek reczny: nazwa", rows(database)[saved_line_id(proc.stdout + proc.stderr)][:2],
           ("wzde_budynek", "Wykaz zmian danych ewidencyjnych budynku (budynek 061304_5.0012.900_BUD)"))
    # --nazwa names the stored list as given.
    proc = run("document", "wzde-budynek", "--project", database, "--spec", manual, "--save", "--nazwa", "Garaż")
    expect("wzde-budynek --nazwa: nazwa", rows(database)[saved_line_id(proc.stdout + proc.stderr)][:2],
           ("wzde_budynek", "Garaż"))

    # The cover and the contents without --nazwa: the type and the name of
    # their kind, one row of each per project, saved again in its place.
    for kind, typ, nazwa in (("okladka", "okladka", "Okładka"), ("spis-tresci", "spis", "Spis treści")):
        first = saved_line_id(run("document", kind, "--project", database, "--save").stdout)
        expect(kind + ": typ i nazwa", rows(database)[first][:2], (typ, nazwa))
        expect(kind + ": ten sam dokument", saved_line_id(run("document", kind, "--project", database,
                                                              "--save").stdout), first)
        expect(kind + ": jeden wiersz", [r[0] for r in rows(database).values()].count(typ), 1)

    # Bad arguments exit 2 before anything is read.
    for arguments in (["wzde-punkty", "--dzialki", str(parcel), "--nazwa", "X"],
                      ["wzde-punkty", "--dzialki", str(parcel), "--save", "--nazwa"],
                      ["wzde-punkty-multi", "--dzialki", str(parcel), "--nazwa", "X"],
                      ["wykaz-egib", "--mapping", points, "--json", "--save"],
                      ["wykaz-egib", "--wzde", str(points_id), "--save", "--nazwa", "A", "--nazwa", "B"],
                      ["wykaz-egib", "--wzde", str(points_id), "--save", "--nazwa", " "]):
        run("document", *arguments, "--project", database, expect_code=2)
    # A failed save exits 1 and writes no file: a project that is not there.
    missing = os.path.join(WORK, "brak.docx")
    run("document", "wykaz-szczegolow", "--project", database, "--id", "999", "--points", points, "--save",
        "--out", missing, expect_code=1)
    if os.path.exists(missing):
        fail("plik zapisany mimo bledu")
    print("ok")


if __name__ == "__main__":
    main()
