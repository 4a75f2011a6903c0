#!/usr/bin/env python3
"""A register that keeps the history of its buildings, made from the EGiB
sample: its first building under an earlier, closed version that the
current one replaces (five storeys then), and the first of its two
demolished buildings (whose last version ends the object, koniecObiekt)
under an earlier closed version with another built-up area and storey
count.  `kalviron project init` makes one `Budynek` row per standing
building and none of an ended one; the new-state list holds every
building once, the demolished ones by their last version marked
"deleted"; `document wzde-budynek` of the demolished building ("usuniety")
states its last version.  Every expected value is my own reading of the
file.

  building_versions_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sqlite3
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from command_check import check, failures, run, start, write_json  # noqa: E402

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
start(KALVIRON, WORK)

text = open(os.path.join(SAMPLES, "dane-EGiB.gml"), encoding="utf-8").read()
BLOCK = r"<egb:EGB_Budynek\b.*?</egb:EGB_Budynek>"


def tag(block, name):
    found = re.search(r"<egb:%s\b[^>]*>([^<]*)</egb:%s>" % (name, name), block)
    return found.group(1).strip() if found else None


def earlier_version(block, floors, area=None):
    """A closed version of the building of `block`, begun in 2021 and replaced
    by the version of the sample; its inner gml:ids made its own."""
    old = re.sub(r'(gml:id="[^"]*_)\d{4}-\d{2}-\d{2}T[\d-]+"', r'\g<1>2021-03-01T08-00-00"', block, count=1)
    old = re.sub(r"<egb:wersjaId>[^<]*<", "<egb:wersjaId>2021-03-01T08:00:00<", old)
    old = re.sub(r"<egb:koniecObiekt>[^<]*</egb:koniecObiekt>\s*", "", old)
    old = re.sub(r"<egb:koniecWersjaObiekt>[^<]*</egb:koniecWersjaObiekt>\s*", "", old)
    old = old.replace("<egb:podstawaUtworzeniaWersjiObiektu",
                      "<egb:koniecWersjaObiekt>2022-05-10T11:50:34</egb:koniecWersjaObiekt>\n"
                      "            <egb:podstawaUtworzeniaWersjiObiektu", 1)
    old = old.replace('gml:id="ID-', 'gml:id="ID-H')
    old = re.sub(r"<egb:liczbaKondygnacjiNadziemnych>[^<]*<",
                 "<egb:liczbaKondygnacjiNadziemnych>%d<" % floors, old)
    if area is not None:
        old = re.sub(r'(<egb:powZabudowy[^>]*>)[^<]*<', r"\g<1>%d<" % area, old)
    return old


blocks = list(re.finditer(BLOCK, text, re.S))
standing_first = blocks[0]
demolished = [m for m in blocks if tag(m.group(0), "koniecObiekt")]
assert len(demolished) == 2, len(demolished)
# Inserted from the end so that the earlier offsets hold.
for found, floors, area in sorted(((standing_first, 5, None), (demolished[0], 3, 150)), key=lambda e: -e[0].start()):
    member = text.rindex("<gml:featureMember>", 0, found.start())
    text = (text[:member] + "<gml:featureMember>\n        " + earlier_version(found.group(0), floors, area)
            + "\n    </gml:featureMember>\n    " + text[member:])
register = os.path.join(WORK, "rejestr-z-historia.gml")
with open(register, "w", encoding="utf-8") as out:
    out.write(text)

# My reading: per lokalnyId the version begun last; the standing ones lack koniecObiekt.
versions = [m.group(0) for m in re.finditer(BLOCK, text, re.S)]
check("wersje budynków w pliku", len(versions), len(blocks) + 2)
last = {}
for block in versions:
    local = tag(block, "lokalnyId")
    if local not in last or tag(block, "wersjaId") > tag(last[local], "wersjaId"):
        last[local] = block
buildings = [b for b in versions if last[tag(b, "lokalnyId")] is b]
standing = [b for b in buildings if not tag(b, "koniecObiekt")]
check("budynki w pliku", (len(buildings), len(standing)), (len(blocks), len(blocks) - 2))


def gml_id(block):
    return re.search(r'gml:id="([^"]+)"', block).group(1)


def first_corner(block):
    numbers = re.search(r"<gml:posList[^>]*>([^<]*)<", block).group(1).split()
    return {"x": numbers[0], "y": numbers[1]}


db = os.path.join(WORK, "projekt.sqlite")
made = run("project", "init", db, "--gml", register, "--folder", os.path.join(WORK, "operat"))
check("pominięte wersje na konsoli",
      sorted(re.findall(r"\[BUDYNEK\] Pominięto wersję (\S+) budynku", made.stderr + made.stdout)),
      sorted(gml_id(b) for b in versions if b not in buildings))
with sqlite3.connect(db) as connection:
    rows = connection.execute("SELECT liczba_kondygnacji_nadziemnych, powierzchnia_zabudowy, geometria_json "
                              "FROM budynki ORDER BY id").fetchall()
    (stored,) = connection.execute("SELECT gml_stan_nowy_buildings FROM projekty").fetchone()
check("wiersze Budynek: jeden na stojący budynek",
      [(floors, area, json.loads(outline)[0]) for floors, area, outline in rows],
      [(int(tag(b, "liczbaKondygnacjiNadziemnych")), float(tag(b, "powZabudowy")), first_corner(b)) for b in standing])
new_state = json.loads(stored)
check("lista stanu nowego: każdy budynek raz",
      [(b["gml_id"], b["status"]) for b in new_state],
      [(gml_id(b), "deleted" if tag(b, "koniecObiekt") else "") for b in buildings])

# The list of the demolition states the last version: 213 m², one storey, kind g.
position = buildings.index(last[tag(demolished[0].group(0), "lokalnyId")])
spec = write_json("usuniety.json", {"typ": "usuniety", "idx": position})
out = os.path.join(WORK, "usuniety.docx")
listed = run("document", "wzde-budynek", "--project", db, "--spec", spec, "--out", out)
check("usunięty: bez ostrzeżeń", [l for l in listed.stderr.splitlines() if "Ostrzeżenie" in l], [])
xml = zipfile.ZipFile(out).read("word/document.xml").decode("utf-8")
cells = {}
for row in re.findall(r"<w:tr[ >].*?</w:tr>", re.search(r"<w:tbl>.*?</w:tbl>", xml, re.S).group(0), re.S):
    # Paragraphs and line breaks both start a line.
    texts = ["\n".join("".join(t if t or not br else "\n"
                                for t, br in re.findall(r"<w:t[^>]*>([^<]*)</w:t>|(<w:br\b[^>]*/>)", p))
                        for p in re.findall(r"<w:p[ >].*?</w:p>", cell, re.S))
             for cell in re.findall(r"<w:tc>.*?</w:tc>", row, re.S)]
    if len(texts) >= 4:
        cells[texts[1]] = texts[2:]
gone = demolished[0].group(0)
check("usunięty: powierzchnia zabudowy", cells["Pole powierzchni zabudowy (z dokł. zapisu do 1m²)"],
      [tag(gone, "powZabudowy"), "-"])
check("usunięty: kondygnacje", cells["Liczba kondygnacji"],
      ["Nadziemnych: %s\nPodziemnych: %s" % (tag(gone, "liczbaKondygnacjiNadziemnych"),
                                             tag(gone, "liczbaKondygnacjiPodziemnych")), "-"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("OK")
