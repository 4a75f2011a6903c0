"""End to end on a project seeded by `kalviron project init` from the EGiB
sample, its folder pointed at the test's own: the technical report and a
building list, each saved twice through `kalviron document ... --save`, give a
second version with the previous file archived; the read-back document is
the second one, opened by python-docx and converted to PDF by LibreOffice;
after an operat PDF saved with its order, the sample imported as an outside
file is byte-identical, placed after a listed document and deleted.  The
files the store writes stay inside the project folder.

    catalogue_save_end_to_end.py KALVIRON SAMPLES_DIR WORK_DIR
"""

import filecmp
import json
import os
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import documents_check  # noqa: E402

missing = documents_check.missing_tools()
if missing:
    print("brak narzedzi: " + ", ".join(missing) + "; test pominiety")
    sys.exit(77)
import docx  # noqa: E402  python3-docx

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
SUBJECT = ["1056/1", "1057/1"]


def run(*args, expect=0):
    done = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK)
    if done.returncode != expect:
        sys.exit("kalviron %s: kod %d (oczekiwano %d)\n%s\n%s" % (" ".join(args), done.returncode, expect,
                                                                 done.stdout, done.stderr))
    return done


def write_json(name, value):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(value, handle, ensure_ascii=False)
    return path


def row(database, dokument_id, columns):
    with sqlite3.connect(database) as connection:
        return connection.execute("SELECT %s FROM operat_dokumenty WHERE id = ?" % ", ".join(columns),
                                  (dokument_id,)).fetchone()


def files_under(folder):
    out = set()
    for root, _dirs, names in os.walk(folder):
        for name in names:
            out.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return out


def saved_twice(database, folder, kind_args, first_out, second_out, name):
    """Saves a document kind twice (its own --out beside each save): the ids
    agree, the second save is a version whose file holds the second bytes,
    and the archive holds the first bytes."""
    first = run("document", *kind_args(0), "--project", database, "--save", "--nazwa", name, "--out", first_out)
    second = run("document", *kind_args(1), "--project", database, "--save", "--nazwa", name, "--out", second_out)
    if "(bez wersji)" not in first.stdout + first.stderr:
        sys.exit("pierwszy zapis %s nie jest dokumentem bez wersji:\n%s%s" % (name, first.stdout, first.stderr))
    if "(nowa wersja: " not in second.stdout + second.stderr:
        sys.exit("drugi zapis %s nie jest nowa wersja:\n%s%s" % (name, second.stdout, second.stderr))
    with sqlite3.connect(database) as connection:
        ids = [r[0] for r in connection.execute("SELECT id FROM operat_dokumenty WHERE nazwa = ?", (name,))]
    assert len(ids) == 1, (name, ids)
    plik_path, storage_type, metadane = row(database, ids[0], ["plik_path", "storage_type", "metadane_json"])
    assert storage_type == "file", storage_type
    assert filecmp.cmp(os.path.join(folder, plik_path), second_out, shallow=False), plik_path
    history = json.loads(metadane)["historia_wersji"]
    assert len(history) == 1, history
    entry = history[0]
    assert list(entry) == ["data", "archiwum", "poprzedni_plik", "poprzedni_sha256", "nowy_plik", "nowy_sha256",
                           "zrodlo", "powod", "wykonal"], entry
    assert entry["poprzedni_plik"] == plik_path == entry["nowy_plik"], entry
    assert filecmp.cmp(os.path.join(folder, entry["archiwum"]), first_out, shallow=False), entry
    return ids[0], plik_path


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    database = os.path.join(WORK, "projekt.sqlite")
    folder = os.path.join(WORK, "folder_projektu")
    sample = os.path.join(SAMPLES, "dane-EGiB.gml")
    projekt_id = int(run("project", "init", database, "--gml", sample, "--subject", ",".join(SUBJECT),
                         "--folder", os.path.join(WORK, "pierwotny"),
                         "--set", "numer_zgloszenia=GN.6640.21.2026", "--set", "zgl_kierownik=Jan Kowalski",
                         "--set", "kierownik_nr_upr=12345", "--set", "zgl_cel=mapa do celów projektowych",
                         "--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb Drugi",
                         "--set", "zgl_id_obreb=061304_5.0012", "--set", "zgl_wykonawca_nazwa=Geo-Test",
                         "--set", "zgl_data=2026-02-16").stdout.strip())
    os.makedirs(folder)
    with sqlite3.connect(database) as connection:
        connection.execute("UPDATE projekty SET folder_path = ? WHERE id = ?", (folder, projekt_id))
        building = connection.execute("SELECT id FROM budynki ORDER BY id LIMIT 1").fetchone()[0]

    # The technical report, its description changed between the two runs.
    def report_args(n):
        data = write_json("dane_%d.json" % n, {
            "typ_pomiaru": "osnowa", "nr_punktu_osnowy": "1203", "pliki_bazy": ["dane-EGiB.gml"],
            "opis_prac": "Pomiar numer %d." % (n + 1), "data_pomiaru": "05.03.2026",
            "data_zakonczenia": "2026-03-09", "bez_zmian": True, "mdcp_granice_zgodne": True})
        return ["sprawozdanie", "--data", data]

    report_first = os.path.join(WORK, "sprawozdanie_1.docx")
    report_second = os.path.join(WORK, "sprawozdanie_2.docx")
    report_id, _ = saved_twice(database, folder, report_args, report_first, report_second, "Sprawozdanie techniczne")

    # The list of changes of one building's data, its document date changed.
    spec = write_json("budynek.json", {"typ": "baza", "id": building})

    def building_args(n):
        return ["wzde-budynek", "--spec", spec, "--data-dokumentu", "0%d.05.2024" % (n + 1)]

    building_first = os.path.join(WORK, "budynek_1.docx")
    building_second = os.path.join(WORK, "budynek_2.docx")
    building_id, _ = saved_twice(database, folder, building_args, building_first, building_second,
                                 "Wykaz zmian danych budynku %d" % building)

    # Read back: the second bytes, which python-docx opens and LibreOffice converts.
    read_back = os.path.join(WORK, "odczyt.docx")
    run("catalogue", "--project", database, "read", str(report_id), "--out", read_back)
    assert filecmp.cmp(read_back, report_second, shallow=False)
    texts = "\n".join(p.text for p in docx.Document(read_back).paragraphs)
    for table in docx.Document(read_back).tables:
        for table_row in table.rows:
            texts += "\n" + "\n".join(cell.text for cell in table_row.cells)
    assert "Pomiar numer 2." in texts and "Pomiar numer 1." not in texts, texts[:400]
    pdfs = documents_check.convert_with_libreoffice(WORK, [read_back])
    assert pdfs[read_back].startswith(b"%PDF")

    # The assembled operat PDF with its saved order: the report, then the building list.
    order = [{"dokument_id": report_id, "kolejnosc": 0}, {"dokument_id": building_id, "kolejnosc": 1}]
    metadata = write_json("operat.json", {"kolejnosc_operatu": order,
                                          "kolejnosc_dokumentow": [report_id, building_id]})
    operat_pdf = os.path.join(WORK, "operat.pdf")
    with open(operat_pdf, "wb") as handle:
        handle.write(b"%PDF-1.4\n% operat\n")
    saved = json.loads(run("catalogue", "--project", database, "--json", "save", "operat_pdf", "Operat",
                           operat_pdf, "--metadata", metadata).stdout)
    assert saved["nowa_wersja"] is False and list(saved) == ["dokument_id", "nowa_wersja", "archiwum"], saved
    holder = saved["dokument_id"]
    assert json.loads(row(database, holder, ["metadane_json"])[0])["kolejnosc_dokumentow"] == [report_id,
                                                                                              building_id]

    # The sample imported as an outside file, placed after the report, then deleted.
    imported = json.loads(run("catalogue", "--project", database, "--json", "import", sample,
                              "--after", str(report_id)).stdout)
    imported_id = imported["dokument_id"]
    imported_path = os.path.join(folder, row(database, imported_id, ["plik_path"])[0])
    subprocess.run(["cmp", sample, imported_path], check=True)
    assert imported["pozycja_w_kolejnosci"] == 2, imported
    kolejnosc = json.loads(row(database, holder, ["metadane_json"])[0])["kolejnosc_dokumentow"]
    assert kolejnosc == [report_id, imported_id, building_id], kolejnosc
    listing = json.loads(run("catalogue", "--project", database, "--id", str(projekt_id), "--json").stdout)
    places = {entry["id"]: entry["pozycja_w_kolejnosci"] for entry in listing["dokumenty"]}
    assert places == {report_id: 1, imported_id: 2, building_id: 3, holder: None}, places
    run("catalogue", "--project", database, "delete", str(imported_id))
    assert row(database, imported_id, ["id"]) is None
    assert not os.path.exists(imported_path), imported_path

    # The safe form: a stored path that leads out of the folder is no
    # previous file; the version goes into the folder, the outside file stays.
    outside = os.path.join(WORK, "poza.docx")
    shutil.copy(report_first, outside)
    with sqlite3.connect(database) as connection:
        connection.execute("UPDATE operat_dokumenty SET plik_path = ? WHERE id = ?",
                           (os.path.relpath(outside, folder), building_id))
    replaced = json.loads(run("catalogue", "--project", database, "--json", "replace", str(building_id),
                              building_first).stdout)
    assert replaced["archiwum"] is None and replaced["plik"].startswith("OPERAT/wygenerowane/"), replaced
    assert filecmp.cmp(outside, report_first, shallow=False)
    written = files_under(folder)
    assert all(not name.startswith("..") for name in written), written
    assert set(os.listdir(WORK)) >= {"poza.docx"}

    # Bad arguments exit 2, errors 1 (as JSON with --json).
    run("catalogue", "--project", database, "save", "sprawozdanie", "X", expect=2)
    run("catalogue", "--project", database, "replace", "x", report_second, expect=2)
    run("catalogue", "--project", database, "replace", str(report_id), report_second, "--metadata", metadata,
        expect=2)
    failed = run("catalogue", "--project", database, "--json", "replace", "999999", report_second, expect=1)
    assert json.loads(failed.stdout) == {"blad": "Brak dokumentu operatu 999999."}, failed.stdout
    run("catalogue", "--project", database, "save", "sprawozdanie", "X", os.path.join(WORK, "brak.docx"), expect=1)
    run("document", "okladka", "--project", database, "--nazwa", "X", expect=2)
    print("ok")


if __name__ == "__main__":
    main()
