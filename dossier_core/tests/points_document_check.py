#!/usr/bin/env python3
"""Reads the laid-out boundary-point change list back with python-docx and
converts it to PDF with LibreOffice, headless.

Usage: points_document_check.py WRITER OUTDIR
Exit 0 when both pass, 1 on a fault, 77 (skipped) when python-docx or
soffice is missing on this machine.
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents_check  # noqa: E402

SKIP = 77
WIDTHS_MM = [7, 25, 13, 15, 20, 20, 9, 9, 9, 27, 13, 15, 20, 20, 9, 9, 9, 27]
NOWRAP = {4, 5, 9, 12, 13, 17}
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def twips(mm):
    return round(mm * 36000 / 635)


def fail(message):
    print("BŁĄD: " + message)
    sys.exit(1)


def check_with_python_docx(path):
    import docx
    from docx.enum.section import WD_ORIENT

    document = docx.Document(path)
    if len(document.sections) != 3:
        fail("oczekiwano 3 sekcji, jest %d" % len(document.sections))
    for index, section in enumerate(document.sections):
        if section.orientation != WD_ORIENT.LANDSCAPE:
            fail("sekcja %d nie jest pozioma" % index)
        if (section.page_width.twips, section.page_height.twips) != (16838, 11906):
            fail("sekcja %d ma stronę %s x %s" % (index, section.page_width.twips, section.page_height.twips))
    table = document.tables[-1]
    if table.autofit:
        fail("tabela punktów nie ma stałego układu")
    grid = [column.w.twips for column in table._tbl.tblGrid.gridCol_lst]
    if grid != [twips(mm) for mm in WIDTHS_MM]:
        fail("siatka tabeli: %s" % grid)
    rows = table.rows
    if len(rows) != 5:
        fail("oczekiwano 2 wierszy nagłówka i 3 wierszy punktów, jest %d" % len(rows))
    # The heading cell over columns 4 and 5 of the second heading row.
    heading = rows[1].cells
    if heading[4]._tc is not heading[5]._tc or heading[4].width.twips != 2268:
        fail("komórka nagłówka nad kolumnami 4 i 5")
    for number, row in enumerate(rows[2:], start=1):
        cells = row.cells
        if len(cells) != 18:
            fail("wiersz punktu %d ma %d pozycji" % (number, len(cells)))
        if cells[0].text != str(number):
            fail("wiersz punktu %d ma numer %r" % (number, cells[0].text))
        for column, cell in enumerate(cells):
            merged = number == 2 and column == 9
            expected_width = twips(WIDTHS_MM[column])
            if cell.width is None or cell.width.twips != expected_width:
                fail("wiersz %d, kolumna %d: szerokość %s" % (number, column, cell.width))
            no_wrap = len(cell._tc.findall("%stcPr/%snoWrap" % (W, W)))
            if no_wrap != (1 if column in NOWRAP else 0):
                fail("wiersz %d, kolumna %d: %d elementów w:noWrap" % (number, column, no_wrap))
            if merged and cell._tc is not rows[2].cells[9]._tc:
                fail("scalona komórka operatu nie wskazuje komórki z wiersza wyżej")
        for tc in row._tr.tc_lst:
            widths = tc.findall("%stcPr/%stcW" % (W, W))
            if len(widths) != 1:
                fail("wiersz %d: komórka z %d elementami w:tcW" % (number, len(widths)))


def check_with_libreoffice(path, outdir):
    data = documents_check.convert_with_libreoffice(outdir, [path])[path]
    boxes = documents_check.page_sizes(data)
    pages = len(re.findall(rb"/Type\s*/Page(?![s\w])", data))
    if pages < 3:
        fail("PDF ma %d stron, oczekiwano co najmniej 3 (trzy sekcje)" % pages)
    if not boxes:
        fail("PDF bez rozmiarów stron (/MediaBox)")
    for width, height in boxes:
        if not (abs(width - 842) < 2 and abs(height - 595) < 2):
            fail("strona PDF %.0f x %.0f pt nie jest poziomą A4" % (width, height))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    writer, outdir = sys.argv[1], sys.argv[2]
    missing = documents_check.missing_tools()
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    path = os.path.join(outdir, "wzde_punkty.docx")
    subprocess.run([writer, path], check=True)
    if "python3-docx" not in missing:
        check_with_python_docx(path)
        print("python-docx: dokument odczytany, układ zgodny")
    if not any(m.startswith("soffice") for m in missing):
        check_with_libreoffice(path, outdir)
        print("LibreOffice: PDF utworzony bez błędu, strony poziome A4")
    if missing:
        print("POMINIĘTO: brak " + ", ".join(missing) + " na tej maszynie (scripts/install-deps je instaluje)")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
