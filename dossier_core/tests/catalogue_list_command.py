"""`kalviron catalogue` on a project seeded by `kalviron project init`: the
EGiB sample imported as an outside file lands byte for byte in
OPERAT/importowane/ after a listed document; the list shows custom category
names and places in the saved order; categories and order change through the
actions; failures exit 1 and leave nothing behind, bad arguments exit 2.

    catalogue_list_command.py KALVIRON SAMPLES_DIR WORK_DIR
"""

import filecmp
import json
import os
import shutil
import sqlite3
import subprocess
import sys


def run(*args, expect=0):
    done = subprocess.run(list(args), capture_output=True, text=True)
    if done.returncode != expect:
        sys.exit(f"{args}: exit {done.returncode}, expected {expect}\n{done.stdout}\n{done.stderr}")
    return done


def main():
    kalviron, samples, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    database = os.path.join(work, "projekt.sqlite")
    folder = os.path.join(work, "folder_projektu")
    sample = os.path.join(samples, "dane-EGiB.gml")
    projekt = int(run(kalviron, "project", "init", database, "--gml", sample, "--folder",
                      os.path.join(work, "pierwotny")).stdout.strip())
    os.makedirs(folder)

    def insert(connection, typ, nazwa, created, kategoria=None, meta=None):
        return connection.execute(
            "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, data_utworzenia, kategoria_operatu, "
            "metadane_json, storage_type, _extra) VALUES (?, ?, ?, ?, ?, ?, 'blob', '{}')",
            (projekt, typ, nazwa, created, kategoria, meta)).lastrowid

    with sqlite3.connect(database) as connection:
        connection.execute("UPDATE projekty SET folder_path = ? WHERE id = ?", (folder, projekt))
        cover = insert(connection, "okladka", "Okładka", "2025-01-01 10:00:00")
        sketch = insert(connection, "szkic_polowy", "Szkic", "2025-01-02 10:00:00", 20,
                        json.dumps({"nazwa_inne": "Szkice terenowe"}))
        order = [{"dokument_id": cover, "kolejnosc": 0}, {"dokument_id": sketch, "kolejnosc": 1}]
        holder = insert(connection, "operat_pdf", "Operat", "2025-01-03 10:00:00", None,
                        json.dumps({"kolejnosc_operatu": order}))

    def catalogue(*args, expect=0):
        return run(kalviron, "catalogue", "--project", database, *args, expect=expect)

    imported = json.loads(catalogue("--id", str(projekt), "import", sample, "--name", " Dane EGiB ", "--category",
                                    "20", "--category-name", "Dane źródłowe", "--after", str(cover),
                                    "--json").stdout)
    gml = imported["dokument_id"]
    assert imported == {"dokument_id": gml, "nazwa": "Dane EGiB", "plik_path": "OPERAT/importowane/dane-EGiB.gml",
                        "storage_type": "file", "rozszerzenie": ".gml", "rozmiar_bytes": os.path.getsize(sample),
                        "kategoria_operatu": 20, "pozycja_w_kolejnosci": 2}, imported
    copy = os.path.join(folder, "OPERAT", "importowane", "dane-EGiB.gml")
    run("cmp", sample, copy)
    assert os.listdir(os.path.dirname(copy)) == ["dane-EGiB.gml"]

    listing = json.loads(catalogue("--id", str(projekt), "--json").stdout)["dokumenty"]
    assert [entry["id"] for entry in listing] == [gml, holder, sketch, cover], listing
    by_id = {entry["id"]: entry for entry in listing}
    assert by_id[gml]["nazwa_kategorii"] == "Dane źródłowe" and by_id[gml]["pozycja_w_kolejnosci"] == 2
    assert by_id[sketch]["nazwa_kategorii"] == "Szkice terenowe" and by_id[sketch]["pozycja_w_kolejnosci"] == 3
    assert by_id[cover]["nazwa_kategorii"] is None and by_id[cover]["pozycja_w_kolejnosci"] == 1
    assert by_id[holder]["pozycja_w_kolejnosci"] is None
    assert by_id[gml]["dlugosci"] == {"dokument_docx": None, "dokument_pdf": None, "dokument_zewnetrzny": None}
    assert "metadane_json" not in by_id[gml]
    text = catalogue("--id", str(projekt)).stdout
    assert f"dokument {gml} projekt_id={projekt} typ_dokumentu=zewnetrzny nazwa=Dane EGiB storage_type=file " \
           "plik_path=OPERAT/importowane/dane-EGiB.gml kategoria_operatu=20 nazwa_kategorii=Dane źródłowe " \
           "pozycja_w_kolejnosci=2 " in text, text

    # Categories: a name for 20, a refused number, clearing.
    changed = json.loads(catalogue("category", "20", str(cover), str(cover), "--category-name", "Tytułowe",
                                   "--json").stdout)
    assert changed == {"zmienione": 1}, changed
    assert json.loads(catalogue("--id", str(projekt), "--json").stdout)["dokumenty"][-1]["nazwa_kategorii"] == \
        "Tytułowe"
    refused = catalogue("category", "2", str(cover), "--json", expect=1)
    assert json.loads(refused.stdout) == {"blad": "Nieprawidlowy numer kategorii operatu."}, refused.stdout
    missing = catalogue("category", "5", "9998", str(cover), "9999", expect=1)
    assert "Nie znaleziono dokumentow: 9998, 9999." in missing.stderr, missing.stderr
    assert catalogue("category", "brak", str(cover)).stdout == "zmieniono 1\n"
    with sqlite3.connect(database) as connection:
        assert connection.execute("SELECT kategoria_operatu FROM operat_dokumenty WHERE id = ?",
                                  (cover,)).fetchone() == (None,)

    # Order: the listed documents swap the places they hold.
    reordered = json.loads(catalogue("order", str(sketch), str(cover), "--json").stdout)
    assert reordered == {"operat_pdf_id": holder, "przed": [cover, gml, sketch], "po": [sketch, gml, cover],
                         "zmieniono": True}, reordered
    with sqlite3.connect(database) as connection:
        meta = json.loads(connection.execute("SELECT metadane_json FROM operat_dokumenty WHERE id = ?",
                                             (holder,)).fetchone()[0])
    assert meta["kolejnosc_dokumentow"] == [sketch, gml, cover], meta
    assert [entry["kolejnosc"] for entry in meta["kolejnosc_operatu"]] == [0, 1, 2], meta
    failed = catalogue("order", str(cover), "--json", expect=1)
    assert json.loads(failed.stdout) == {"blad": "Podaj co najmniej dwa dokumenty."}, failed.stdout

    # A failed order step takes the row and the copy away.
    with sqlite3.connect(database) as connection:
        rows = connection.execute("SELECT count(*) FROM operat_dokumenty").fetchone()[0]
    failed = catalogue("import", sample, "--after", "9999", "--json", expect=1)
    assert json.loads(failed.stdout) == {
        "blad": "Dokumentu ID=9999 nie ma w zapisanej kolejnosci ostatniego operatu PDF."}, failed.stdout
    with sqlite3.connect(database) as connection:
        assert connection.execute("SELECT count(*) FROM operat_dokumenty").fetchone()[0] == rows
    assert os.listdir(os.path.dirname(copy)) == ["dane-EGiB.gml"]
    assert filecmp.cmp(sample, copy, shallow=False)
    failed = catalogue("import", os.path.join(work, "nie_ma.gml"), "--json", expect=1)
    assert json.loads(failed.stdout)["blad"].startswith("Nie znaleziono pliku do importu: "), failed.stdout

    # Bad arguments.
    for args in (["import"], ["import", sample, "--after", "x"], ["order", "1", "x"], ["category", "5"],
                 ["order", "1", "2", "--name", "n"], ["attach", "1", sample, "--category", "5"],
                 ["import", sample, "--name", "a", "--name", "b"]):
        catalogue(*args, expect=2)
    catalogue("--id", "999", expect=1)
    print("ok")


if __name__ == "__main__":
    main()
