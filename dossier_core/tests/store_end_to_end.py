"""End to end on a project seeded by `kalviron project init`: the EGiB sample
attached to an outside document without a path is stored byte for byte under
OPERAT/wygenerowane/, a docx kept in a content column is materialised into
the project folder and opened by python-docx, and the catalogue lists lengths,
never contents.

    store_end_to_end.py KALVIRON STORE_SAMPLE SAMPLES_DIR WORK_DIR
"""

import filecmp
import json
import os
import shutil
import sqlite3
import subprocess
import sys

try:
    import docx
except ImportError:
    print("python3-docx is missing", file=sys.stderr)
    sys.exit(77)


def run(*args, expect=0):
    done = subprocess.run(list(args), capture_output=True, text=True)
    if done.returncode != expect:
        sys.exit(f"{args}: exit {done.returncode}, expected {expect}\n{done.stdout}\n{done.stderr}")
    return done


def main():
    kalviron, store_sample, samples, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    database = os.path.join(work, "projekt.sqlite")
    folder = os.path.join(work, "folder_projektu")
    sample = os.path.join(samples, "dane-EGiB.gml")
    projekt_id = int(run(kalviron, "project", "init", database, "--gml", sample, "--folder",
                         os.path.join(work, "pierwotny")).stdout.strip())

    # The test points the project at its own folder and seeds two documents.
    os.makedirs(folder)
    report = docx.Document()
    report.add_paragraph("Sprawozdanie techniczne – działka 12")
    report_path = os.path.join(work, "sprawozdanie.docx")
    report.save(report_path)
    with open(report_path, "rb") as handle:
        report_bytes = handle.read()
    with sqlite3.connect(database) as connection:
        connection.execute("UPDATE projekty SET folder_path = ? WHERE id = ?", (folder, projekt_id))
        outside = connection.execute(
            "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, plik_path, storage_type, _extra) "
            "VALUES (?, 'zewnetrzny', '', '', 'blob', '{}')", (projekt_id,)).lastrowid
        kept = connection.execute(
            "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, rozszerzenie, storage_type, _extra) "
            "VALUES (?, 'sprawozdanie', 'Sprawozdanie', '.docx', 'blob', '{}')", (projekt_id,)).lastrowid
        # The database keeps content beside the row, keyed by its id.
        connection.execute("INSERT INTO operat_dokumenty_tresc (id, dokument_docx) VALUES (?, ?)",
                           (kept, report_bytes))

    listing = json.loads(run(kalviron, "catalogue", "--project", database, "--json").stdout)
    by_id = {entry["id"]: entry for entry in listing["dokumenty"]}
    assert by_id[kept]["dlugosci"] == {"dokument_docx": len(report_bytes), "dokument_pdf": None,
                                       "dokument_zewnetrzny": None}, by_id[kept]
    assert "dokument_docx" not in by_id[kept], by_id[kept]
    folder_text = run(kalviron, "catalogue", "--project", database, "--id", str(kept), "folder").stdout
    assert folder_text == folder + "\n", folder_text

    attached = run(kalviron, "catalogue", "--project", database, "attach", str(outside), sample).stdout.strip()
    expected = os.path.join(folder, "OPERAT", "wygenerowane", "dane-EGiB.gml")
    assert attached == expected, attached
    run("cmp", sample, attached)
    with sqlite3.connect(database) as connection:
        row = connection.execute("SELECT plik_path, storage_type, rozszerzenie FROM operat_dokumenty WHERE id = ?",
                                 (outside,)).fetchone()
    assert row == ("OPERAT/wygenerowane/dane-EGiB.gml", "file", ".gml"), row

    written = run(store_sample, database, str(kept)).stdout.strip()
    assert written == os.path.join(folder, "OPERAT", "wygenerowane", "Sprawozdanie.docx"), written
    assert filecmp.cmp(written, report_path, shallow=False)
    opened = docx.Document(written)
    texts = [paragraph.text for paragraph in opened.paragraphs]
    assert texts == ["Sprawozdanie techniczne – działka 12"], texts
    with sqlite3.connect(database) as connection:
        row = connection.execute("SELECT plik_path, storage_type FROM operat_dokumenty WHERE id = ?",
                                 (kept,)).fetchone()
    assert row == ("OPERAT/wygenerowane/Sprawozdanie.docx", "file"), row

    # Errors exit 1 (as JSON with --json), bad arguments 2.
    failed = run(kalviron, "catalogue", "--project", database, "--json", "attach", str(outside),
                 os.path.join(work, "nie_ma.pdf"), expect=1)
    assert json.loads(failed.stdout)["blad"].startswith("Nie znaleziono wskazanego pliku: "), failed.stdout
    run(kalviron, "catalogue", "--project", database, "folder", expect=2)
    run(kalviron, "catalogue", "--project", database, "--id", "x", expect=2)
    print("ok")


if __name__ == "__main__":
    main()
