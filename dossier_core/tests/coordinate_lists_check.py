#!/usr/bin/env python3
"""Reads the coordinate lists of a small hand-made project back with
python-docx and converts them to PDF with LibreOffice, headless.

Usage: coordinate_lists_check.py WRITER OUTDIR
WRITER writes wykaz_szczegolow.docx, wykaz_egib.docx and
wykaz_egib_pusty.docx into OUTDIR.  Exit 0 when both checks pass, 1 on a
fault, 77 (skipped) when python-docx or soffice is missing on this machine.
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents_check  # noqa: E402

SKIP = 77
DOCUMENTS = ["wykaz_szczegolow.docx", "wykaz_egib.docx", "wykaz_egib_pusty.docx"]
EGIB_TITLE = ("Wykaz współrzędnych punktów granicznych przyjętych do obliczenia pól powierzchni "
              "działek ewidencyjnych")
SUFFIX_A = "\u00a0pozyskanych z zasobu i niepodlegających modyfikacji"
HEADING_B = "pozyskanych z zasobu i zmodyfikowanych w ramach realizacji prac geodezyjnych"
HEADING_C = "projektowanych i nowo utworzonych w ramach realizacji prac geodezyjnych"
EGIB_HEADER = ["Numer", "Ozn", "X", "Y", "SPD", "ISD", "STB"]
FOOTER = ["", "dn. 05.06.2026 r.", "", "GEODETA UPRAWNIONY", "Jan Kowalski Nr upr.: 12345", "",
          "Geodezja Sp. z o.o.", "ul. Polna 1, 90-001 Łódź NIP: 7251234567"]


def fail(message):
    print("BŁĄD: " + message)
    sys.exit(1)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: jest %r, oczekiwano %r" % (what, got, wanted))


def blocks(document):
    """The body in order: ("p", paragraph) and ("tbl", table)."""
    import docx.table
    import docx.text.paragraph

    out = []
    for child in document.element.body.iterchildren():
        tag = child.tag.rsplit("}", 1)[-1]
        if tag == "p":
            out.append(("p", docx.text.paragraph.Paragraph(child, document)))
        elif tag == "tbl":
            out.append(("tbl", docx.table.Table(child, document)))
    return out


def cells(table):
    return [[cell.text for cell in row.cells] for row in table.rows]


def check_frame(name, document, title):
    from docx.enum.text import WD_ALIGN_PARAGRAPH
    from docx.shared import RGBColor

    expect(name + ": sekcje", len(document.sections), 1)
    section = document.sections[0]
    expect(name + ": strona", (section.page_width.twips, section.page_height.twips), (11909, 16834))
    expect(name + ": marginesy", [m.twips for m in (section.left_margin, section.right_margin,
                                                     section.top_margin, section.bottom_margin)], [1134] * 4)
    body = blocks(document)
    kind, header = body[0]
    expect(name + ": nagłówek", (kind, header.text, header.alignment), ("p", "GN.6640.15.2021",
                                                                        WD_ALIGN_PARAGRAPH.RIGHT))
    run = header.runs[0]
    expect(name + ": przebieg nagłówka", (len(header.runs), run.bold, run.font.color.rgb),
           (1, True, RGBColor(0xFF, 0x33, 0x33)))
    kind, heading = body[1]
    expect(name + ": tytuł", (heading.text, heading.alignment, heading.runs[0].bold),
           (title, WD_ALIGN_PARAGRAPH.CENTER, True))
    footer = body[-len(FOOTER):]
    expect(name + ": stopka", [p.text for _, p in footer], FOOTER)
    for _, paragraph in footer:
        for footer_run in paragraph.runs:
            if footer_run.font.size is None or footer_run.font.size.pt != 8 or footer_run.bold:
                fail("%s: przebieg stopki %r nie ma 8 pt bez pogrubienia" % (name, footer_run.text))
    return body[2:-len(FOOTER)]


def header_bold(name, table):
    for cell in table.rows[0].cells:
        for paragraph in cell.paragraphs:
            for run in paragraph.runs:
                if not run.bold:
                    fail("%s: nagłówek tabeli %r nie jest pogrubiony" % (name, cell.text))
    for row in table.rows[1:]:
        for cell in row.cells:
            for paragraph in cell.paragraphs:
                for run in paragraph.runs:
                    if run.bold:
                        fail("%s: komórka danych %r jest pogrubiona" % (name, cell.text))
    expect(name + ": styl tabeli", table.style.name, "Table Grid")


def check_with_python_docx(outdir):
    import docx

    def open_document(name):
        return docx.Document(os.path.join(outdir, name))

    name = "wykaz_szczegolow.docx"
    body = check_frame(name, open_document(name), "Wykaz współrzędnych punktów szczegółów terenowych")
    expect(name + ": treść", [kind for kind, _ in body], ["p", "tbl"])
    expect(name + ": akapit przed tabelą", body[0][1].text, "")
    table = body[1][1]
    header_bold(name, table)
    expect(name + ": komórki", cells(table), [
        ["Nr", "X [m]", "Y [m]", "H [m]", "KOD"],
        ["101", "5432100.12", "6543210.99", "101.23", "ogr,SLUP"],
        ["102", "5432101.50", "6543211.25", "", ""],
    ])

    name = "wykaz_egib.docx"
    body = check_frame(name, open_document(name), EGIB_TITLE + SUFFIX_A)
    expect(name + ": układ treści", [(kind, item.text if kind == "p" else None) for kind, item in body], [
        ("p", ""), ("tbl", None),
        ("p", ""), ("p", HEADING_B), ("tbl", None),
        ("p", ""), ("p", HEADING_C), ("tbl", None),
    ])
    for index in (3, 6):
        if not all(run.bold for run in body[index][1].runs):
            fail("%s: nagłówek kategorii %r nie jest pogrubiony" % (name, body[index][1].text))
    expected = {
        1: [EGIB_HEADER, ["1", "1/1", "100.00", "200.00", "1", "3", "2"]],
        4: [EGIB_HEADER, ["2", "1/2", "110.25", "200.10", "2", "3", "2"]],
        7: [EGIB_HEADER, ["9", "1/9", "105.00", "205.50", "1", "3", "2"]],
    }
    for index, rows in expected.items():
        header_bold(name, body[index][1])
        expect("%s: tabela %d" % (name, index), cells(body[index][1]), rows)

    name = "wykaz_egib_pusty.docx"
    body = check_frame(name, open_document(name), EGIB_TITLE)
    expect(name + ": treść", [(kind, item.text) for kind, item in body],
           [("p", ""), ("p", "Brak punktów do wykazania.")])
    if any(run.bold for run in body[1][1].runs):
        fail(name + ": tekst pustego wykazu jest pogrubiony")


def check_with_libreoffice(outdir):
    paths = [os.path.join(outdir, name) for name in DOCUMENTS]
    pdfs = documents_check.convert_with_libreoffice(outdir, paths)
    for path, data in pdfs.items():
        boxes = documents_check.page_sizes(data)
        if not boxes:
            fail("PDF %s bez rozmiarów stron (/MediaBox)" % path)
        for width, height in boxes:
            # 11909 x 16834 twentieths of a point: 595.45 x 841.7 pt, portrait.
            if not (abs(width - 595.45) < 2 and abs(height - 841.7) < 2):
                fail("strona PDF %s: %.1f x %.1f pt nie jest pionową A4" % (path, width, height))
        if len(re.findall(rb"/Type\s*/Page(?![s\w])", data)) != 1:
            fail("PDF %s nie ma jednej strony" % path)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    writer, outdir = sys.argv[1], sys.argv[2]
    missing = documents_check.missing_tools()
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    subprocess.run([writer, outdir], check=True)
    if "python3-docx" not in missing:
        check_with_python_docx(outdir)
        print("python-docx: wykazy odczytane, ramka, tabele i kategorie zgodne")
    if not any(m.startswith("soffice") for m in missing):
        check_with_libreoffice(outdir)
        print("LibreOffice: PDF utworzone bez błędu, strony pionowe A4")
    if missing:
        print("POMINIĘTO: brak " + ", ".join(missing) + " na tej maszynie (scripts/install-deps je instaluje)")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
