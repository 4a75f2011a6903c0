#!/usr/bin/env python3
"""The EGiB boundary-point list end to end on a project seeded by `kalviron
project init` from the EGiB sample, whose new state is a copy of the sample
with one boundary point shared by two parcels moved 0.30 m in x and in y.

Usage: egib_categories_end_to_end.py KALVIRON SAMPLES_DIR WORK_DIR
The point mapping of both parcels (`kalviron point-mapping --out`) goes to
`kalviron document wykaz-egib --mapping`: with --json its categories hold
the moved point in b at its new place, every other point of the two
parcels' rings (as a reading of the file gives them) once in a, and nothing
in c; the document's tables show the same points with the file's
coordinates, and the list made again from those categories
(`--categories`) is the same document.  The change list of one parcel
(`kalviron document wzde-punkty` with every point paired with the point of
the same place), stored as the host stores it, gives through `--wzde` the
same rows as the per-parcel list of that parcel's mapping; under another
project's id it is not found.  LibreOffice converts every list to PDF on
portrait A4 pages.  Exit 77 (skipped) without python-docx or soffice.
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents_check  # noqa: E402
import wzde_points_end_to_end as wzde  # noqa: E402

SKIP = 77
HEADERS = ["Numer", "Ozn", "X", "Y", "SPD", "ISD", "STB"]
TITLE = "Wykaz współrzędnych punktów granicznych przyjętych do obliczenia pól powierzchni działek ewidencyjnych"
SUFFIX = "\u00a0pozyskanych z zasobu i niepodlegających modyfikacji"
HEADING_B = "pozyskanych z zasobu i zmodyfikowanych w ramach realizacji prac geodezyjnych"
HEADING_C = "projektowanych i nowo utworzonych w ramach realizacji prac geodezyjnych"


def fail(message):
    print("BŁĄD: " + message)
    sys.exit(1)


def run(command, what, expect=0):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if result.returncode != expect:
        fail("%s: kod %d (oczekiwano %d)\n%s" % (what, result.returncode, expect,
                                                  result.stderr.decode(errors="replace")))
    return result.stdout.decode(), result.stderr.decode()


def place(point):
    return (str(Decimal(point["x"]).quantize(Decimal("0.01"))), str(Decimal(point["y"]).quantize(Decimal("0.01"))))


def read_list(path):
    """The body of a list as python-docx reads it: the paragraph texts, and
    the rows of each table with its header checked."""
    import docx
    document = docx.Document(path)
    section = document.sections[0]
    if (section.page_width.twips, section.page_height.twips) != (11909, 16834):
        fail("%s: strona %s x %s" % (path, section.page_width.twips, section.page_height.twips))
    for margin in (section.left_margin, section.right_margin, section.top_margin, section.bottom_margin):
        if margin.twips != 1134:
            fail("%s: margines %s" % (path, margin.twips))
    tables = []
    for table in document.tables:
        rows = [[cell.text for cell in row.cells] for row in table.rows]
        if rows[0] != HEADERS:
            fail("%s: nagłówek tabeli %s" % (path, rows[0]))
        if not all(run.bold for cell in table.rows[0].cells for p in cell.paragraphs for run in p.runs):
            fail("%s: nagłówek tabeli nie jest pogrubiony" % path)
        tables.append(rows[1:])
    return [p.text for p in document.paragraphs], tables


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    kalviron, samples, work = sys.argv[1:4]
    missing = documents_check.missing_tools()
    if missing:
        print("POMINIĘTO: brak " + ", ".join(missing) + " na tej maszynie (scripts/install-deps je instaluje)")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(samples, "dane-EGiB.gml"), encoding="utf-8") as handle:
        text = handle.read()
    original, holders = wzde.shared_point(text)
    moved_text, moved = wzde.moved_copy(text, original)
    base_gml = os.path.join(work, "dane-EGiB.gml")
    new_gml = os.path.join(work, "dane-EGiB-stan-nowy.gml")
    shutil.copyfile(os.path.join(samples, "dane-EGiB.gml"), base_gml)
    with open(new_gml, "w", encoding="utf-8") as handle:
        handle.write(moved_text)
    database = os.path.join(work, "projekt.sqlite")
    printed, _ = run([kalviron, "project", "init", database, "--gml", base_gml, "--stan-nowy", new_gml,
                      "--folder", os.path.join(work, "operat")], "project init")
    project = printed.split()[-1]
    with sqlite3.connect(database) as connection:
        ids = dict(connection.execute("SELECT identyfikator_pelny, id FROM dzialki WHERE projekt_id = ?",
                                      (int(project),)).fetchall())
    original2 = tuple(str(Decimal(v).quantize(Decimal("0.01"))) for v in original)
    moved2 = tuple(str(Decimal(v).quantize(Decimal("0.01"))) for v in moved)
    rings = wzde.parcel_rings(text)
    parcels = [str(ids[ident]) for ident in holders]
    common = [kalviron, "document", "wykaz-egib", "--project", database, "--id", project]
    documents = []

    # The per-parcel list of both parcels from their mapping.
    mapping = os.path.join(work, "mapowanie.json")
    run([kalviron, "point-mapping", "--project", database, "--id", project, "--dzialki", ",".join(parcels),
         "--out", mapping], "point-mapping")
    printed, _ = run(common + ["--mapping", mapping, "--json"], "wykaz-egib --mapping --json")
    categories = json.loads(printed)
    if sorted(categories) != ["punkty_a", "punkty_b", "punkty_c"]:
        fail("kategorie: %s" % sorted(categories))
    a, b, c = categories["punkty_a"], categories["punkty_b"], categories["punkty_c"]
    expected_a = (rings[holders[0]] | rings[holders[1]]) - {original}
    if [place(p) for p in b] != [moved2]:
        fail("sekcja b: %s, oczekiwano przesuniętego punktu %s" % ([place(p) for p in b], moved2))
    if c:
        fail("sekcja c niepusta: %s" % c)
    if len(a) != len(expected_a) or {place(p) for p in a} != {place({"x": x, "y": y}) for x, y in expected_a}:
        fail("sekcja a: %d punktów, obwody działek w pliku mają %d pozostałych" % (len(a), len(expected_a)))

    listed = os.path.join(work, "wykaz_egib_mapowanie.docx")
    run(common + ["--mapping", mapping, "--out", listed], "wykaz-egib --mapping")
    paragraphs, tables = read_list(listed)
    if paragraphs[1] != TITLE + SUFFIX or HEADING_B not in paragraphs or HEADING_C in paragraphs:
        fail("tytuł i nagłówki sekcji: %s" % paragraphs[:6])
    if len(tables) != 2:
        fail("%d tabel, oczekiwano sekcji a i b" % len(tables))
    # The cells hold the file's coordinates as written (two decimals there).
    if ({(row[2], row[3]) for row in tables[0]} != {place({"x": x, "y": y}) for x, y in expected_a}
            or len(tables[0]) != len(expected_a)):
        fail("tabela a nie odpowiada punktom obwodów z pliku")
    if [(row[2], row[3]) for row in tables[1]] != [moved2]:
        fail("tabela b: %s, oczekiwano %s" % ([(row[2], row[3]) for row in tables[1]], moved2))
    # The signature block follows the body without empty paragraphs.
    if (not paragraphs[-5].startswith("dn. ") or paragraphs[-6] == "" or paragraphs[-4] != "GEODETA UPRAWNIONY"
            or " Nr upr.: " not in paragraphs[-3] or " NIP: " not in paragraphs[-1]):
        fail("stopka: %s" % paragraphs[-6:])
    documents.append(listed)

    given = os.path.join(work, "kategorie.json")
    with open(given, "w", encoding="utf-8") as handle:
        json.dump(categories, handle, ensure_ascii=False)
    again = os.path.join(work, "wykaz_egib_kategorie.docx")
    run(common + ["--categories", given, "--out", again], "wykaz-egib --categories")
    if read_list(again) != (paragraphs, tables):
        fail("wykaz z kategorii różni się od wykazu z mapowania")
    documents.append(again)

    # The stored change list of the first parcel against that parcel's list.
    parcel = parcels[0]
    unpaired, _ = run([kalviron, "document", "wzde-punkty", "--project", database, "--id", project, "--dzialki", parcel,
                       "--out", os.path.join(work, "bez_par.docx"), "--json"], "wzde-punkty")
    pairs = os.path.join(work, "pary.json")
    with open(pairs, "w", encoding="utf-8") as handle:
        json.dump(wzde.pairs_by_place(json.loads(unpaired), original2, moved2), handle)
    metadata, _ = run([kalviron, "document", "wzde-punkty", "--project", database, "--id", project, "--dzialki", parcel,
                       "--pairs", pairs, "--out", os.path.join(work, "wzde.docx"), "--json"], "wzde-punkty --pairs")
    with sqlite3.connect(database) as connection:
        stored = connection.execute(
            "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, data_utworzenia, metadane_json) "
            "VALUES (?, 'wzde_punkt', 'WZDE punktów', '2024-01-05 10:00:00', ?)", (int(project), metadata)).lastrowid
        foreign = connection.execute(
            "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, data_utworzenia, metadane_json) "
            "VALUES (?, 'wzde_punkt', 'WZDE punktów', '2024-01-05 10:00:00', ?)",
            (int(project) + 1000, metadata)).lastrowid
    from_document = os.path.join(work, "wykaz_egib_wzde.docx")
    run(common + ["--wzde", str(stored), "--out", from_document], "wykaz-egib --wzde")
    one_mapping = os.path.join(work, "mapowanie_jednej.json")
    run([kalviron, "point-mapping", "--project", database, "--id", project, "--dzialki", parcel, "--out", one_mapping],
        "point-mapping jednej działki")
    per_parcel = os.path.join(work, "wykaz_egib_jednej.docx")
    run(common + ["--mapping", one_mapping, "--out", per_parcel],
        "wykaz-egib --mapping jednej działki")
    _, stored_tables = read_list(from_document)
    _, mapped_tables = read_list(per_parcel)
    if [sorted(t) for t in stored_tables] != [sorted(t) for t in mapped_tables]:
        fail("wykaz z zapisanego WZDE różni się od wykazu z mapowania działki:\n%s\n%s"
             % (stored_tables, mapped_tables))
    if len(stored_tables) != 2 or [(row[2], row[3]) for row in stored_tables[1]] != [moved2]:
        fail("wykaz z zapisanego WZDE: sekcje %s" % stored_tables)
    if len(stored_tables[0]) != len(rings[holders[0]]) - 1:
        fail("wykaz z WZDE: %d punktów w a, obwód działki ma %d" % (len(stored_tables[0]), len(rings[holders[0]])))
    documents += [from_document, per_parcel]
    _, message = run(common + ["--wzde", str(foreign), "--out", os.path.join(work, "obcy.docx")],
                     "wykaz-egib --wzde dokumentu innego projektu", expect=1)
    if "Nie znaleziono dokumentu WZDE o ID %d" % foreign not in message:
        fail("dokument innego projektu: %s" % message)
    if os.path.exists(os.path.join(work, "obcy.docx")):
        fail("nieudane polecenie zostawiło plik")

    # A stale mapping, a mapping before the division, a categories file of
    # the wrong shape: exit 1 with the message, a file already there kept.
    kept = os.path.join(work, "istniejacy.docx")
    with open(kept, "wb") as handle:
        handle.write(b"stary plik")
    with open(mapping, encoding="utf-8") as handle:
        record = json.load(handle)
    bad = [("nieaktualne.json", dict(record, source_signature="0" * 64), "--mapping",
            "Mapowanie punktow jest nieaktualne wzgledem wgranych plikow GML. Wczytaj GML i wykonaj mapowanie ponownie."),
           ("przed_podzialem.json", dict(record, tylko_gml_przed_podzialem=True), "--mapping",
            "Wczytaj GML po podziale i wykonaj automatyczne mapowanie punktow ponownie."),
           ("null.json", None, "--mapping", "(--mapping) musi być obiektem JSON, a jest: brak wartości (null)"),
           ("dwie_listy.json", [[], []], "--categories", "musi zawierać obiekt z listami punkty_a, punkty_b i punkty_c"),
           ("bez_c.json", {"punkty_a": [], "punkty_b": []}, "--categories", "brak pola „punkty_c”")]
    for name, content, option, wanted in bad:
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as handle:
            json.dump(content, handle)
        _, message = run(common + [option, path, "--out", kept], "wykaz-egib %s %s" % (option, name), expect=1)
        if wanted not in message:
            fail("%s: komunikat %r" % (name, message))
        with open(kept, "rb") as handle:
            if handle.read() != b"stary plik":
                fail("%s: nieudane polecenie zmieniło istniejący plik" % name)
    for arguments in (["--mapping", mapping, "--categories", given], ["--categories", given, "--json"], []):
        run(common + arguments, "wykaz-egib %s" % arguments, expect=2)

    converted = documents_check.convert_with_libreoffice(work, documents)
    for path in documents:
        boxes = documents_check.page_sizes(converted[path])
        if not boxes or any(not (abs(w - 595) < 2 and abs(h - 842) < 2) for w, h in boxes):
            fail("%s: strony PDF %s nie są pionową A4" % (path, boxes))
    print("wykaz EGiB: a=%d, b=%d, c=%d; %d dokumentów, PDF bez błędu" % (len(a), len(b), len(c), len(documents)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
