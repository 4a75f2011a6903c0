#!/usr/bin/env python3
"""The land-change workbooks read back by openpyxl, an independent reader of
xlsx: sheet name, merged ranges, cell texts, fonts, alignment, borders,
column widths, row heights and the landscape A4 page fitted to one page;
then LibreOffice Calc converts each workbook to PDF, one landscape A4 page.

  land_change_check.py SAMPLE WORK_DIR

SAMPLE writes the workbooks of three hand-made groups into WORK_DIR.  The
frame checks are shared with the command's end-to-end check.  Exit 0 when
every check passes, 1 on a fault, 77 (skipped) when openpyxl or soffice is
missing on this machine.
"""

import math
import os
import re
import shutil
import subprocess
import sys

SKIP = 77
SHEET = "Wykaz zmian gruntowych"
WIDTHS = {"A": 8, "B": 6, "C": 22, "D": 13, "E": 13, "F": 13, "G": 22, "H": 13, "I": 13, "J": 13}
COLUMNS = "ABCDEFGHIJ"
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: %r, oczekiwano %r" % (what, got, expected))


def missing_tools():
    missing = []
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        missing.append("python3-openpyxl")
    if not (shutil.which("soffice") or shutil.which("libreoffice")):
        missing.append("soffice (libreoffice-calc-nogui)")
    return missing


def stored_width(characters):
    """The width an xlsx file stores for a column that shows `characters`
    digits of the default font (7 pixels each, 5 pixels of padding), in
    256ths of a character, as Excel writes it."""
    return math.floor(int(characters * 7 + 5) / 7 * 256) / 256


def color_of(font):
    """The font's colour: None for the default one (no colour, "auto", or
    the theme's first text colour untinted, which Excel itself writes for
    its default font); the RGB text for an RGB colour; any other colour as
    its kind and value, so that it never passes for the default."""
    color = font.color
    if color is None:
        return None
    if color.type == "rgb":
        return color.rgb
    if color.type == "auto" and color.auto:
        return None
    if color.type == "theme" and color.theme == 1 and not color.tint:
        return None
    return (color.type, color.value, color.tint)


def font_of(cell):
    font = cell.font
    return (font.name, font.sz, bool(font.b), color_of(font))


def alignment_of(cell):
    a = cell.alignment
    return (a.horizontal, a.vertical, bool(a.wrap_text), int(a.textRotation or 0))


def bordered(cell):
    b = cell.border
    return all(side.style == "thin" for side in (b.left, b.right, b.top, b.bottom))


TITLE = ("Arial", 24.0, True, None)
SECTION = ("Arial", 10.0, True, None)
HDR = ("Arial", 9.0, True, None)
DATA = ("Times New Roman", 11.0, False, None)
RED = ("Times New Roman", 11.0, False, "FFFF0000")
SMALL = ("Times New Roman", 9.0, False, None)
RAZEM = ("Times New Roman", 11.0, True, None)
RAZEM_RED = ("Times New Roman", 11.0, True, "FFFF0000")
CENTER = ("center", "center", True, 0)
VERT = ("center", "center", True, 90)


def value(ws, ref):
    v = ws[ref].value
    return "" if v is None else v


def check_frame(name, ws, rows):
    """The parts of every sheet: title, header, widths, heights, page set-up;
    `rows` is the number of data rows."""
    check(name + " arkusz", ws.title, SHEET)
    check(name + " A1", value(ws, "A1"), "WYKAZ ZMIAN GRUNTOWYCH")
    check(name + " A1 czcionka", font_of(ws["A1"]), TITLE)
    check(name + " A1 wyrownanie", alignment_of(ws["A1"]), ("center", "center", False, 0))
    check(name + " A1 bez ramki", ws["A1"].border.left.style, None)
    header = {"A3": ("Nr\nKW", HDR, VERT), "B3": ("Nr\nj.rej.", HDR, VERT),
              "C3": ("S T A N   D O T Y C H C Z A S O W Y", SECTION, CENTER),
              "G3": ("S T A N   N O W Y", SECTION, CENTER)}
    for first in "CG":
        c = COLUMNS.index(first)
        for offset, (top, bottom) in enumerate([("Nr dzialki ewid.", "ID dzialki ewid."), ("Powierzchnia", "[ha]"),
                                                ("Uzytek", "Klasa"), ("Powierzchnia", "[ha]")]):
            header[COLUMNS[c + offset] + "4"] = (top, HDR, CENTER)
            header[COLUMNS[c + offset] + "5"] = (bottom, HDR, CENTER)
    for ref, (text, font, alignment) in header.items():
        check("%s %s" % (name, ref), value(ws, ref), text)
        check("%s %s czcionka" % (name, ref), font_of(ws[ref]), font)
        check("%s %s wyrownanie" % (name, ref), alignment_of(ws[ref]), alignment)
        check("%s %s ramka" % (name, ref), bordered(ws[ref]), True)
    for column, characters in WIDTHS.items():
        check("%s szerokosc %s" % (name, column), ws.column_dimensions[column].width, stored_width(characters))
    heights = {1: 40, 2: 10, 3: 25, 4: 22, 5: 22}
    for r in range(6, 6 + rows):
        heights[r] = 50
    heights[6 + rows] = 30
    for r, height in heights.items():
        check("%s wysokosc wiersza %d" % (name, r), ws.row_dimensions[r].height, height)
    setup = ws.page_setup
    check(name + " orientacja", setup.orientation, "landscape")
    check(name + " papier", str(setup.paperSize), "9")
    check(name + " dopasowanie", bool(ws.sheet_properties.pageSetUpPr.fitToPage), True)
    check(name + " stron wszerz", int(setup.fitToWidth or 1), 1)
    check(name + " stron wzdluz", int(setup.fitToHeight or 1), 1)
    check(name + " wiersz 2", [value(ws, c + "2") for c in COLUMNS], [""] * 10)
    # Every cell of the data rows bordered and centred (a merged range
    # carries the style of its first cell); the totals row bordered.
    from openpyxl.cell.cell import MergedCell
    for r in range(6, 6 + rows):
        for c in COLUMNS:
            cell = ws["%s%d" % (c, r)]
            if isinstance(cell, MergedCell):
                continue
            check("%s %s%d ramka" % (name, c, r), bordered(cell), True)
            check("%s %s%d wyrownanie" % (name, c, r), alignment_of(cell)[:3], CENTER[:3])
    for c in COLUMNS:
        check("%s %s%d ramka sumy" % (name, c, 6 + rows), bordered(ws["%s%d" % (c, 6 + rows)]), True)
    for c in "ABCDGH":
        check("%s %s%d pusta" % (name, c, 6 + rows), value(ws, "%s%d" % (c, 6 + rows)), "")
        check("%s %s%d bez wyrownania" % (name, c, 6 + rows), alignment_of(ws["%s%d" % (c, 6 + rows)]),
              (None, None, False, 0))


def merged(ws):
    return sorted(str(r) for r in ws.merged_cells.ranges)


HEADER_MERGES = ["A1:J1", "A3:A5", "B3:B5", "C3:F3", "G3:J3"]


def check_sample(directory):
    import openpyxl
    # 1: one old parcel of three rows, new ones of one and four: five data rows.
    ws = openpyxl.load_workbook(os.path.join(directory, "wykaz_1.xlsx")).active
    check_frame("1", ws, 5)
    check("1 scalenia", merged(ws),
          sorted(HEADER_MERGES + ["A6:A10", "B6:B10", "C6:C8", "D6:D8", "G7:G10", "H7:H10"]))
    expected = {
        "A6": ("KW/0001/2", SMALL, VERT), "B6": ("G.17", SMALL, VERT),
        "C6": ("12\n141201_1.0001.12", DATA, CENTER), "D6": ("0,5000", DATA, CENTER),
        "E6": ("R-RIVa", DATA, CENTER), "F6": ("0,2500", DATA, CENTER),
        "E7": ("Ls-LsV", DATA, CENTER), "F7": ("0,2500", DATA, CENTER),
        "E8": ("B", DATA, CENTER), "F8": ("brak", DATA, CENTER),
        "G6": ("12/1\n141201_1.0001.12/1", RED, CENTER), "H6": ("0,1000", RED, CENTER),
        "I6": ("R-RIVa", RED, CENTER), "J6": ("0,1000", RED, CENTER),
        "G7": ("12/2\n141201_1.0001.12/2", RED, CENTER), "H7": ("0,4000", RED, CENTER),
        "I7": ("R-RIVa", RED, CENTER), "J7": ("0,1500", RED, CENTER),
        "I8": ("Ls-LsV", RED, CENTER), "J8": ("0,2500", RED, CENTER),
        "I9": ("dr", RED, CENTER), "J9": ("0,0001", RED, CENTER),
        "I10": ("W", RED, CENTER), "J10": ("12,3457", RED, CENTER),
        "E11": ("Razem", RAZEM, CENTER), "F11": ("0,5000", RAZEM, CENTER),
        "I11": ("Razem", RAZEM, CENTER), "J11": ("12,8457", RAZEM_RED, CENTER),
    }
    for ref, (text, font, alignment) in expected.items():
        check("1 " + ref, value(ws, ref), text)
        check("1 %s czcionka" % ref, font_of(ws[ref]), font)
        check("1 %s wyrownanie" % ref, alignment_of(ws[ref]), alignment)
    for ref in ["C9", "D9", "E9", "F9", "C10", "D10", "E10", "F10"]:
        check("1 %s pusta" % ref, value(ws, ref), "")
    for r in range(6, 12):
        for c in COLUMNS:
            v = ws["%s%d" % (c, r)].value
            if v is not None and not isinstance(v, str):
                failures.append("1 %s%d nie jest tekstem: %r" % (c, r, v))
            if ws["%s%d" % (c, r)].number_format != "General":
                failures.append("1 %s%d ma format liczby %r" % (c, r, ws["%s%d" % (c, r)].number_format))

    # 2: one row: A6 and B6 not merged; the old parcel without land uses.
    ws = openpyxl.load_workbook(os.path.join(directory, "wykaz_2.xlsx")).active
    check_frame("2", ws, 1)
    check("2 scalenia", merged(ws), sorted(HEADER_MERGES))
    check("2 wiersz 6", [value(ws, c + "6") for c in COLUMNS],
          ["", "", "9\n", "0,0100", "", "", "9/1\n141201_1.0001.9/1", "", "", ""])
    check("2 suma", [value(ws, c + "7") for c in "EFIJ"], ["Razem", "", "Razem", ""])

    # 3: the general group, two old parcels, no readable land-use area.
    ws = openpyxl.load_workbook(os.path.join(directory, "wykaz_3.xlsx")).active
    check_frame("3", ws, 2)
    check("3 scalenia", merged(ws), sorted(HEADER_MERGES + ["A6:A7", "B6:B7"]))
    check("3 kolumna C", [value(ws, "C6"), value(ws, "C7")], ["3\n141201_1.0001.3", "4\n141201_1.0001.4"])
    check("3 kolumna D", [value(ws, "D6"), value(ws, "D7")], ["x", "0,2000"])
    check("3 suma", [value(ws, c + "8") for c in "EFIJ"], ["Razem", "", "Razem", ""])


def page_count_and_sizes(pdf):
    pages = len(re.findall(rb"/Type\s*/Page(?![s\w])", pdf))
    sizes = [(float(b[2]) - float(b[0]), float(b[3]) - float(b[1]))
             for b in re.findall(rb"/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s*\]", pdf)]
    return pages, sizes


def convert_to_pdf(directory, paths):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    profile = os.path.join(directory, "lo-profile")
    result = subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                             "--convert-to", "pdf", "--outdir", directory] + paths,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=280)
    if result.returncode != 0:
        failures.append("LibreOffice: kod %d %s" % (result.returncode, result.stderr.decode(errors="replace")))
        return
    for path in paths:
        pdf = os.path.join(directory, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        if not os.path.exists(pdf):
            failures.append("LibreOffice nie przeksztalcil %s" % path)
            continue
        with open(pdf, "rb") as handle:
            data = handle.read()
        if not data.startswith(b"%PDF"):
            failures.append("%s nie jest plikiem PDF" % pdf)
            continue
        pages, sizes = page_count_and_sizes(data)
        check(os.path.basename(pdf) + " stron", pages, 1)
        for width, height in sizes:
            if not (abs(width - 842) < 2 and abs(height - 595) < 2):
                failures.append("%s: strona %.0f x %.0f pt nie jest pozioma A4" % (pdf, width, height))


def report():
    if failures:
        for line in failures:
            print("BLAD: " + line)
        return 1
    print("OK")
    return 0


def main():
    sample, directory = sys.argv[1:3]
    missing = missing_tools()
    if "python3-openpyxl" in missing:
        print("POMINIETO: brak python3-openpyxl na tej maszynie (scripts/install-deps go instaluje)")
        return SKIP
    shutil.rmtree(directory, ignore_errors=True)
    result = subprocess.run([sample, directory], capture_output=True, text=True)
    if result.returncode != 0:
        print("probka zakonczona kodem %d: %s" % (result.returncode, result.stderr))
        return 1
    check("etykiety", result.stdout.split("\n"), ["dzialka 12", "dzialka 9", "", ""])
    check_sample(directory)
    if missing:
        print("POMINIETO konwersje: brak " + ", ".join(missing))
    else:
        convert_to_pdf(directory, [os.path.join(directory, "wykaz_%d.xlsx" % n) for n in (1, 2, 3)])
    return report()


if __name__ == "__main__":
    sys.exit(main())
