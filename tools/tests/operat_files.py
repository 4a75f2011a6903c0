"""The parcel change list (docx) and the land-change workbook (xlsx) as the
land-use row checks read them back, with zipfile and ElementTree: each
parcel's numbers, area and land-use rows (label, area), as printed."""
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
BREAKS = {W + "br": "\n", W + "cr": "\n", W + "tab": "\t"}


def _paragraph_text(p):
    return "".join((e.text or "") if e.tag == W + "t" else BREAKS[e.tag]
                   for e in p.iter() if e.tag == W + "t" or e.tag in BREAKS)


def docx_table(path):
    """The rows of the first table of a docx, each a list of its cells' texts (paragraphs joined by "\\n")."""
    with zipfile.ZipFile(path) as archive:
        body = ET.fromstring(archive.read("word/document.xml"))
    table = next(body.iter(W + "tbl"))
    return [["\n".join(_paragraph_text(p) for p in tc.findall(W + "p")) for tc in tr.findall(W + "tc")]
            for tr in table.findall(W + "tr")]


def change_list_blocks(path):
    """{old number: (old area, [(old label, area)], new number, new area, [(new label, area)])} of a
    parcel change list: a parcel's block starts at the row naming it and runs to its sum row."""
    out = {}
    current = None
    for row in docx_table(path)[3:]:
        if len(row) < 10 or row[4] == "SUMA" or "Sporz" in "".join(row):
            current = None
            continue
        if row[2]:
            current = row[2].split("\n")[0]
            out[current] = (row[3], [], row[6].split("\n")[0], row[7], [])
        if current is None:
            continue
        if row[4]:
            out[current][1].append((row[4], row[5]))
        if row[8]:
            out[current][4].append((row[8], row[9]))
    return out


def _column(letters):
    number = 0
    for ch in letters:
        number = number * 26 + ord(ch) - ord("A") + 1
    return number


def xlsx_cells(path):
    """{(row, column): text} of the first sheet of a workbook, each text stripped."""
    with zipfile.ZipFile(path) as archive:
        first = next(ET.fromstring(archive.read("xl/workbook.xml")).iter(S + "sheet")).get(R + "id")
        rels = ET.fromstring(archive.read("xl/_rels/workbook.xml.rels"))
        target = next(r.get("Target") for r in rels if r.get("Id") == first)
        shared = []
        if "xl/sharedStrings.xml" in archive.namelist():
            shared = ["".join(t.text or "" for t in si.iter(S + "t"))
                      for si in ET.fromstring(archive.read("xl/sharedStrings.xml")).findall(S + "si")]
        sheet = ET.fromstring(archive.read(target.lstrip("/") if target.startswith("/") else "xl/" + target))
    cells = {}
    for c in sheet.iter(S + "c"):
        ref = c.get("r")
        letters = ref.rstrip("0123456789")
        value = c.find(S + "v")
        if c.get("t") == "s":
            text = shared[int(value.text)]
        elif c.get("t") == "inlineStr":
            text = "".join(t.text or "" for t in c.iter(S + "t"))
        else:
            text = value.text if value is not None else ""
        cells[(int(ref[len(letters):]), _column(letters))] = (text or "").strip()
    return cells


def workbook_sides(path):
    """([(old nr, area, [(label, area)])], [(new nr, area, [(label, area)])]) of a land-change
    workbook: its rows from the sixth to the one "Razem" ends, the old state in columns C to F,
    the new one in G to J."""
    cells = xlsx_cells(path)

    def side(first_col):
        parcels = []
        r = 6
        while cells.get((r, 5), "") != "Razem" and r < 200:
            if cells.get((r, first_col)):
                parcels.append((cells[(r, first_col)].split("\n")[0], cells.get((r, first_col + 1), ""), []))
            if cells.get((r, first_col + 2)):
                parcels[-1][2].append((cells[(r, first_col + 2)], cells.get((r, first_col + 3), "")))
            r += 1
        return parcels
    return side(3), side(7)
