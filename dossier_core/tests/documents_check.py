#!/usr/bin/env python3
"""Reads the filled documents back with python-docx (texts, merges, element
order) and converts each to PDF with LibreOffice, headless.

Usage: documents_check.py WRITER OUTDIR
       documents_check.py --texts FILE.docx   (prints every paragraph and
                                               cell text, one a line)
       documents_check.py --json FILE.docx    (prints the body paragraphs
                                               and, per table, its property
                                               names and each row's cells:
                                               text, the w:tc they stand in,
                                               vMerge, tcPr child names)
       documents_check.py --pdf OUTDIR FILE.docx...  (converts to PDF)
Exit 0 when every check passes, 1 on a fault, 77 (skipped) when python-docx
or soffice is missing on this machine.
"""

import json

import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

SKIP = 77
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
DOCUMENTS = ["zastap.docx", "komorki.docx", "okladka.docx", "okladka_data.docx", "spis_tresci.docx"]


def fail(message):
    print("BŁĄD: " + message)
    sys.exit(1)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: jest %r, oczekiwano %r" % (what, got, wanted))


def local_names(element):
    return [child.tag.split("}")[1] for child in element]


def all_texts(document):
    out = [p.text for p in document.paragraphs]
    for table in document.tables:
        for row in table.rows:
            for cell in row.cells:
                out.append(cell.text)
    return out


def check_replacement(document):
    paragraphs = document.paragraphs
    split = paragraphs[0]
    expect("tekst klucza w trzech przebiegach", split.text, "Data: 05.01.2026.")
    expect("liczba przebiegów", len(split.runs), 3)
    expect("formatowanie pierwszego przebiegu", split.runs[0].italic, True)
    expect("puste przebiegi dalsze", [r.text for r in split.runs[1:]], ["", ""])
    picture = paragraphs[1]
    expect("akapit z obrazem", picture.text, "Logo GEO (wykonawca)")
    expect("przebieg z obrazem", local_names(picture.runs[0]._r), ["rPr", "drawing", "t"])
    expect("pogrubiony przebieg z obrazem", picture.runs[0].bold, True)
    expect("klucz w wartości", paragraphs[2].text, "a=b / b")
    table = document.tables[0]
    rows = table.rows
    first = rows[0].cells
    if not (first[0]._tc is first[1]._tc is first[2]._tc):
        fail("komórka na trzy kolumny nie jest jedną komórką")
    expect("komórka na trzy kolumny", first[0].text, "GEO")
    if rows[2].cells[0]._tc is not rows[1].cells[0]._tc:
        fail("scalona pionowo komórka nie wskazuje komórki początkowej")
    expect("początek scalenia pionowego", rows[1].cells[0].text, "a=b")
    continuation = rows[2]._tr.tc_lst[0]
    expect("ukryty klucz w komórce kontynuacji", "".join(t.text for t in continuation.iter(W + "t")), "{FIRMA}")
    nested = rows[1].cells[2].tables[0]
    expect("tabela zagnieżdżona", nested.rows[0].cells[0].text, "{FIRMA}")


def check_cells(document):
    table = document.tables[0]
    tbl_pr = table._tbl.tblPr
    expect("właściwości tabeli", local_names(tbl_pr), ["tblW", "tblInd", "tblBorders", "tblLayout"])
    indent = tbl_pr.find(W + "tblInd")
    expect("wcięcie tabeli", (indent.get(W + "w"), indent.get(W + "type")), ("-567", "dxa"))
    rows = table.rows
    expect("liczba wierszy", len(rows), 7)
    expect("pusta kopia nagłówka", [c.text for c in rows[0].cells], ["", "", "", ""])
    expect("nagłówek", [c.text for c in rows[1].cells], ["Nr", "Pow. [ha]", "OFU", "Pow. użytku"])
    expect("wiersz 1", [c.text for c in rows[2].cells], ["12/3\n146501_1.0005.12/3", "0,1234", "R", "0,1000"])
    expect("wiersz 2", [c.text for c in rows[3].cells], ["12/3\n146501_1.0005.12/3", "0,1234", "Ł", "0,0234"])
    expect("wiersz 3", [c.text for c in rows[4].cells], ["12/4", "0,0500", "B", "0,0500"])
    expect("suma", [c.text for c in rows[5].cells], ["SUMA", "0,1734", "", ""])
    expect("stopka", rows[6].cells[0].text, "Sporządził: GEO")
    for column in (0, 1):
        if rows[3].cells[column]._tc is not rows[2].cells[column]._tc:
            fail("kolumna %d nie jest scalona w wierszach 1-2" % column)
    if rows[3].cells[2]._tc is rows[2].cells[2]._tc:
        fail("kolumna 2 nie powinna być scalona")
    for index, row in enumerate(rows[2:6]):
        for column, tc in enumerate(row._tr.tc_lst):
            names = local_names(tc.tcPr)
            merged = index < 2 and column < 2
            wanted = ["tcW", "vMerge", "shd", "vAlign"] if merged else ["tcW", "shd", "vAlign"]
            expect("właściwości komórki %d/%d" % (index, column), names, wanted)
            expect("wyrównanie pionowe", tc.tcPr.find(W + "vAlign").get(W + "val"), "center")
            if merged:
                expect("stan scalenia", tc.tcPr.find(W + "vMerge").get(W + "val"), "restart" if index == 0 else None)
            paragraph = tc.findall(W + "p")[0]
            expect("akapit komórki", local_names(paragraph), ["pPr", "r"])
            expect("wyśrodkowanie", paragraph.find(W + "pPr").find(W + "jc").get(W + "val"), "center")


def check_cover(document, date_line, completion):
    for index, section in enumerate(document.sections):
        expect("orientacja sekcji %d" % index, section._sectPr.pgSz.get(W + "orient"), None)
        expect("strona sekcji %d" % index, (section.page_width.twips, section.page_height.twips), (11906, 16838))
    texts = all_texts(document)
    for wanted in ["Zgłoszenie pracy geodezyjnej nr GK.6640.12.2025", "Podział działki 12/3", "podział nieruchomości",
                   "Wzorcowo - miasto", "Zarzecze (146501_1.0005)", "PL-2000/7", "Geo-Pomiar, ul. Polna 1, Wzorcowo",
                   "Jan Nowak, nr uprawnień 12345", date_line, completion]:
        if wanted not in texts:
            fail("okładka bez tekstu %r (%r)" % (wanted, texts))
    if any("{" in text for text in texts):
        fail("okładka z kluczem bez wartości: %r" % texts)


def check_contents(document):
    texts = all_texts(document)
    for wanted in ["Zgłoszenie: GK.6640.12.2025", "Praca: Podział działki 12/3", "Data: 31.12.2025",
                   "Kopia zgłoszenia pracy geodezyjnej nr GK.6640.12.2025",
                   "Wykaz współrzędnych punktów granicznych (PL-2000/7)"]:
        if wanted not in texts:
            fail("spis treści bez tekstu %r (%r)" % (wanted, texts))


def check_with_python_docx(outdir):
    import docx

    def open_document(name):
        return docx.Document(os.path.join(outdir, name))

    check_replacement(open_document("zastap.docx"))
    check_cells(open_document("komorki.docx"))
    check_cover(open_document("okladka.docx"), "Wzorcowo, dnia 31.12.2025", "31.12.2025")
    check_cover(open_document("okladka_data.docx"), "Wzorcowo, dnia 15.03.2026", "15.03.2026")
    check_contents(open_document("spis_tresci.docx"))


def describe(document):
    tables = []
    for table in document.tables:
        rows = []
        for row in table.rows:
            tcs = list(row._tr.tc_lst)
            cells = []
            for cell in row.cells:
                tc = cell._tc
                tc_pr = tc.tcPr
                merge = None if tc_pr is None else tc_pr.find(W + "vMerge")
                cells.append({
                    "text": cell.text,
                    "tc": tcs.index(tc) if tc in tcs else None,
                    "vMerge": None if merge is None else (merge.get(W + "val") or "continue"),
                    "tcPr": [] if tc_pr is None else local_names(tc_pr),
                })
            rows.append(cells)
        tbl_pr = table._tbl.tblPr
        tables.append({"tblPr": [] if tbl_pr is None else local_names(tbl_pr), "rows": rows})
    return {"paragraphs": [p.text for p in document.paragraphs], "tables": tables}


def missing_tools():
    """The tools of these checks that this machine lacks, as install hints."""
    missing = []
    try:
        import docx  # noqa: F401
    except ImportError:
        missing.append("python3-docx")
    if not (shutil.which("soffice") or shutil.which("libreoffice")):
        missing.append("soffice (libreoffice-writer-nogui)")
    if not shutil.which("pdftotext"):
        missing.append("pdftotext (poppler-utils)")
    return missing


# A coordinate as the lists write it: at least four whole digits and two or
# three decimals (areas and deviations have fewer whole digits).
COORDINATE = r"(?<![\d.,])-?\d{4,}[.,]\d{2,3}(?![\d.,])"


def cell_texts(docx_path):
    """The text of every innermost table cell of a docx package, read
    straight from word/document.xml (line breaks as new lines)."""
    with zipfile.ZipFile(docx_path) as package:
        root = ElementTree.fromstring(package.read("word/document.xml"))
    texts = []
    for tc in root.iter(W + "tc"):
        if any(True for _ in tc.iter(W + "tbl")):
            continue
        parts = []
        for element in tc.iter():
            if element.tag == W + "t":
                parts.append(element.text or "")
            elif element.tag in (W + "br", W + "p"):
                parts.append("\n")
        texts.append("".join(parts))
    return texts


def split_coordinates(docx_path, pdf_path):
    """The coordinates of the document's table cells that the PDF's text
    (pdftotext -layout) does not hold whole, each as often as the cells
    hold it: a coordinate wrapped inside its column is missing here."""
    wanted = {}
    for text in cell_texts(docx_path):
        for value in re.findall(COORDINATE, text):
            wanted[value] = wanted.get(value, 0) + 1
    if not wanted:
        return []
    result = subprocess.run(["pdftotext", "-layout", pdf_path, "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=120)
    if result.returncode != 0:
        fail("pdftotext %s: kod %d: %s" % (pdf_path, result.returncode, result.stderr.decode(errors="replace")))
    found = {}
    for value in re.findall(COORDINATE, result.stdout.decode("utf-8", errors="replace")):
        found[value] = found.get(value, 0) + 1
    return sorted(value for value, count in wanted.items() if found.get(value, 0) < count)


def page_sizes(pdf):
    """Width and height in points of each /MediaBox of a PDF's bytes."""
    return [(float(box[2]) - float(box[0]), float(box[3]) - float(box[1]))
            for box in re.findall(rb"/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s*\]", pdf)]


def convert_with_libreoffice(outdir, paths):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    profile = os.path.join(outdir, "lo-profile")
    command = [soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
               "--convert-to", "pdf", "--outdir", outdir] + paths
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=280)
    if result.returncode != 0:
        fail("LibreOffice zakończył się kodem %d: %s %s"
             % (result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")))
    pdfs = {}
    for path in paths:
        pdf = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        if not os.path.exists(pdf):
            fail("LibreOffice nie przekształcił %s: %s" % (path, result.stderr.decode(errors="replace")))
        with open(pdf, "rb") as handle:
            data = handle.read()
        if not data.startswith(b"%PDF"):
            fail("wynik LibreOffice dla %s nie jest plikiem PDF" % path)
        # Every coordinate of the tables stands whole on one line of the
        # page, as the no-wrap columns mean it to (metric-compatible fonts).
        if shutil.which("pdftotext"):
            split = split_coordinates(path, pdf)
            if split:
                fail("PDF %s: współrzędne podzielone między wiersze albo brakujące: %s" % (pdf, ", ".join(split[:10])))
        pdfs[path] = data
    return pdfs


def check_with_libreoffice(outdir):
    pdfs = convert_with_libreoffice(outdir, [os.path.join(outdir, name) for name in DOCUMENTS])
    for path, data in pdfs.items():
        if os.path.basename(path).startswith("okladka"):
            for width, height in page_sizes(data):
                if not (abs(width - 595) < 2 and abs(height - 842) < 2):
                    fail("strona okładki %.0f x %.0f pt nie jest pionową A4" % (width, height))


def main():
    if len(sys.argv) == 3 and sys.argv[1] in ("--texts", "--json"):
        try:
            import docx
        except ImportError:
            print("POMINIĘTO: brak python3-docx na tej maszynie")
            return SKIP
        document = docx.Document(sys.argv[2])
        if sys.argv[1] == "--json":
            print(json.dumps(describe(document), ensure_ascii=False, indent=1))
        else:
            for text in all_texts(document):
                print(text.replace("\n", "\\n"))
        return 0
    if len(sys.argv) >= 4 and sys.argv[1] == "--pdf":
        if not (shutil.which("soffice") or shutil.which("libreoffice")):
            print("POMINIĘTO: brak soffice (libreoffice-writer-nogui) na tej maszynie")
            return SKIP
        os.makedirs(sys.argv[2], exist_ok=True)
        convert_with_libreoffice(sys.argv[2], sys.argv[3:])
        print("LibreOffice: PDF utworzone bez błędu")
        return 0
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    writer, outdir = sys.argv[1], sys.argv[2]
    missing = missing_tools()
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    subprocess.run([writer, outdir], check=True)
    if "python3-docx" not in missing:
        check_with_python_docx(outdir)
        print("python-docx: dokumenty odczytane, teksty, scalenia i kolejność elementów zgodne")
    if not any(m.startswith("soffice") for m in missing):
        check_with_libreoffice(outdir)
        print("LibreOffice: PDF utworzone bez błędu, okładka pionowa A4")
    if missing:
        print("POMINIĘTO: brak " + ", ".join(missing) + " na tej maszynie (scripts/install-deps je instaluje)")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
