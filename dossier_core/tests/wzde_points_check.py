#!/usr/bin/env python3
"""Reads boundary-point change lists back with python-docx against their
metadata, and converts them to PDF with LibreOffice, headless.

Usage:
  wzde_points_check.py sample WRITER TEMPLATE OUTDIR
      writes the sample list with WRITER and checks it;
  wzde_points_check.py check OUTDIR DOC.docx METADATA.json [DOC2.docx METADATA2.json ...]
      checks documents written elsewhere (metadata: the record printed with
      each document).
Exit 0 when every check passes, 1 on a fault, 77 (skipped) when python-docx
or soffice is missing on this machine.

The expected rows are worked out here from the metadata alone: one row per
event of kind "match", "modified", "deleted" or "new", in event order, the
base point at `idx_baz` on the left, the new point at `idx_now` on the
right; red runs on every value of a new point's section and on the changed
attributes of a modified point; 8 pt everywhere.
"""

import json
import os
import re
import shutil
import subprocess
import sys
from decimal import Decimal, InvalidOperation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents_check  # noqa: E402

SKIP = 77
WIDTHS_MM = [7, 25, 13, 15, 20, 20, 9, 9, 9, 27, 13, 15, 20, 20, 9, 9, 9, 27]
HEADING_ROWS = 2
ROW_KINDS = ("match", "modified", "deleted", "new")
NEW_COLUMN_ATTRIBUTES = {11: "nr_w_operacie", 12: "x", 13: "y", 14: "spd", 15: "isd", 16: "stb", 17: "operat"}


def twips(mm):
    return round(mm * 36000 / 635)


def fail(message):
    print("BŁĄD: " + message)
    sys.exit(1)


def stored(value):
    """A stored attribute as the document shows it: the text untrimmed."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "True" if value else "False"
    return str(value)


def attribute(value):
    text = "" if value is None else stored(value).strip()
    return "" if text == "-" else text


def coordinate(point, key):
    if key not in point:
        return ""
    text = stored(point[key])
    try:
        number = Decimal(text.strip().replace(",", "."))
    except InvalidOperation:
        return text
    return str(number.quantize(Decimal("0.01")))


def in_gml(point):
    if "w_gml" in point:
        return bool(point["w_gml"])
    return bool(attribute(point.get("full_id")) or attribute(point.get("id_punktu")))


def expected_row(number, base, new, kind):
    texts = [str(number)] + ["-"] * 17
    is_new = kind == "new" or base is None
    if base:
        texts[1] = stored(base.get("full_id"))
        texts[2] = stored(base.get("id"))
        texts[3] = stored(base.get("nr_w_operacie"))
        texts[4] = coordinate(base, "x")
        texts[5] = coordinate(base, "y")
        for column, key in zip(range(6, 10), ("spd", "isd", "stb", "operat")):
            texts[column] = stored(base[key]) if key in base else "-"
    if new:
        gml = in_gml(new)
        if is_new:
            keys = [k for k in ("nr_w_operacie", "nr", "id") if k in new]
            number_text = attribute(new[keys[0]]) if keys else ""
        elif base:
            number_text = attribute(base.get("id", ""))
        else:
            number_text = attribute(new.get("id_punktu", ""))
        texts[10] = number_text or "-"
        own = "nr_w_operacie" if "nr_w_operacie" in new else "nr"
        texts[11] = (attribute(new.get(own)) or "-") if gml else "-"
        texts[12] = coordinate(new, "x")
        texts[13] = coordinate(new, "y")
        for column, key in zip(range(14, 18), ("spd", "isd", "stb", "operat")):
            texts[column] = (attribute(new.get(key)) or "-") if gml else "-"
    texts = [t if i == 0 or t.strip() else "-" for i, t in enumerate(texts)]
    return texts, is_new


def expected_rows(metadata):
    rows = []
    base_list, new_list = metadata["punkty_bazowe"], metadata["punkty_nowe"]
    for event in metadata["mapowanie_punktow"]:
        kind = event.get("typ")
        if kind not in ROW_KINDS:
            continue
        base = base_list[event["idx_baz"]] if kind != "new" else None
        new = new_list[event["idx_now"]] if kind != "deleted" else None
        texts, is_new = expected_row(len(rows) + 1, base, new, kind)
        changed = set(event.get("zmienione_atrybuty") or []) if kind == "modified" else set()
        red = set()
        for column in range(18):
            shown = texts[column]
            if shown.strip() == "" or shown == "-":
                continue
            if is_new and column >= 10:
                red.add(column)
            elif kind == "modified" and NEW_COLUMN_ATTRIBUTES.get(column) in changed:
                red.add(column)
        rows.append((texts, red))
    return rows


def check_document(path, metadata):
    import docx
    from docx.enum.section import WD_ORIENT
    from docx.shared import Pt, RGBColor

    document = docx.Document(path)
    for index, section in enumerate(document.sections):
        if section.orientation != WD_ORIENT.LANDSCAPE:
            fail("%s: sekcja %d nie jest pozioma" % (path, index))
        if (section.page_width.twips, section.page_height.twips) != (16838, 11906):
            fail("%s: sekcja %d ma stronę %s x %s" % (path, index, section.page_width.twips,
                                                       section.page_height.twips))
    if len(document.tables) != 2:
        fail("%s: oczekiwano 2 tabel, jest %d" % (path, len(document.tables)))
    table = document.tables[-1]
    grid = [column.w.twips for column in table._tbl.tblGrid.gridCol_lst]
    if grid != [twips(mm) for mm in WIDTHS_MM]:
        fail("%s: siatka tabeli punktów: %s" % (path, grid))
    expected = expected_rows(metadata)
    rows = table.rows
    if len(rows) != HEADING_ROWS + len(expected):
        fail("%s: %d wierszy tabeli, oczekiwano %d nagłówka i %d punktów"
             % (path, len(rows), HEADING_ROWS, len(expected)))
    if [c.text for c in rows[1].cells][1:3] != ["Identyfikator punktu", "Nr punktu"]:
        fail("%s: wiersz nagłówka zmieniony: %s" % (path, [c.text for c in rows[1].cells]))
    red_cells = 0
    for number, (row, (texts, red)) in enumerate(zip(rows[HEADING_ROWS:], expected), start=1):
        cells = row.cells
        if len(cells) != 18:
            fail("%s: wiersz %d ma %d komórek" % (path, number, len(cells)))
        got = [cell.text for cell in cells]
        if got != texts:
            fail("%s: wiersz %d:\n  jest      %s\n  oczekiwano %s" % (path, number, got, texts))
        for column, cell in enumerate(cells):
            runs = [run for paragraph in cell.paragraphs for run in paragraph.runs]
            if not runs:
                fail("%s: wiersz %d, kolumna %d bez tekstu" % (path, number, column))
            for run in runs:
                if run.font.size != Pt(8):
                    fail("%s: wiersz %d, kolumna %d: rozmiar %s" % (path, number, column, run.font.size))
                colour = run.font.color.rgb if run.font.color.type is not None else None
                want = RGBColor(0xFF, 0x00, 0x00) if column in red else None
                if colour != want:
                    fail("%s: wiersz %d, kolumna %d (%r): kolor %s, oczekiwano %s"
                         % (path, number, column, cell.text, colour, want))
                if run.bold:
                    fail("%s: wiersz %d, kolumna %d pogrubiona" % (path, number, column))
        red_cells += len(red)
    return len(expected), red_cells


def check_pdf(outdir, paths):
    converted = documents_check.convert_with_libreoffice(outdir, paths)
    for path in paths:
        data = converted[path]
        boxes = documents_check.page_sizes(data)
        if not boxes or not re.search(rb"/Type\s*/Page(?![s\w])", data):
            fail("%s: PDF bez stron" % path)
        for width, height in boxes:
            if not (abs(width - 842) < 2 and abs(height - 595) < 2):
                fail("%s: strona PDF %.0f x %.0f pt nie jest poziomą A4" % (path, width, height))


def run_checks(outdir, pairs):
    missing = documents_check.missing_tools()
    if "python3-docx" not in missing:
        for path, metadata in pairs:
            rows, red = check_document(path, metadata)
            print("python-docx: %s: %d wierszy punktów zgodnych z metadanymi, %d komórek na czerwono"
                  % (os.path.basename(path), rows, red))
    if not any(m.startswith("soffice") for m in missing):
        check_pdf(outdir, [path for path, _ in pairs])
        print("LibreOffice: PDF utworzony bez błędu, strony poziome A4")
    if missing:
        print("POMINIĘTO: brak " + ", ".join(missing) + " na tej maszynie (scripts/install-deps je instaluje)")
        return SKIP
    return 0


def load_json(path):
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "sample":
        writer, template, outdir = sys.argv[2:5]
        shutil.rmtree(outdir, ignore_errors=True)
        os.makedirs(outdir)
        stem = os.path.join(outdir, "wzde_punkty_probka")
        subprocess.run([writer, template, stem], check=True)
        metadata = load_json(stem + ".json")
        # The sample's own expectations, beside the reading of its metadata.
        rows = expected_rows(metadata)
        if [r[0][0] for r in rows] != ["1", "2", "3", "4"] or [sorted(r[1]) for r in rows] != [
                [], [12, 13, 14], [], [10, 11, 12, 13, 14, 15, 16, 17]]:
            fail("próbka: nieoczekiwane wiersze %s" % rows)
        return run_checks(outdir, [(stem + ".docx", metadata)])
    if len(sys.argv) >= 5 and sys.argv[1] == "check" and len(sys.argv) % 2 == 1:
        outdir = sys.argv[2]
        os.makedirs(outdir, exist_ok=True)
        pairs = [(sys.argv[i], load_json(sys.argv[i + 1])) for i in range(3, len(sys.argv), 2)]
        return run_checks(outdir, pairs)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
