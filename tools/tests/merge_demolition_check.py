#!/usr/bin/env python3
"""End to end on a second common job, made by hand from the EGiB sample:
parcels 810/3 and 810/4 merged into a new parcel 1259 (their common
boundary points dropped), the small building of 810/3 demolished (absent
from the new state), and the boundary point that 810/4 shares with the
untouched 810/2 re-surveyed 0.01 m off.  `kalviron project init --mapping
auto` maps each merged parcel onto 1259 alone and warns of the sliver left
by the re-surveyed point; the building lists, the point lists and the point
mapping say what is so; the field list keeps the register attributes of the
points it finds again.  Documents are read back with the standard library.

  merge_demolition_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sqlite3
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import check, failures, run, start  # noqa: E402

KALVIRON, SAMPLES, WORK = sys.argv[1:4]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
start(KALVIRON, WORK)

BASE = os.path.join(SAMPLES, "dane-EGiB.gml")
NEW = os.path.join(WORK, "stan-nowy.gml")
PRECINCT = "061304_5.0012."
text = open(BASE, encoding="utf-8").read()


def member_of(body, start_at):
    """The span of the gml:featureMember that holds the element at start_at."""
    begin = body.rindex("<gml:featureMember>", 0, start_at)
    end = body.index("</gml:featureMember>", start_at) + len("</gml:featureMember>")
    return begin, end


def current_parcel(number):
    found = [m for m in re.finditer(r"<egb:EGB_DzialkaEwidencyjna\b.*?</egb:EGB_DzialkaEwidencyjna>", text, re.S)
             if "<egb:idDzialki>" + PRECINCT + number + "</egb:idDzialki>" in m.group(0)
             and "koniecWersjaObiekt" not in m.group(0)]
    assert len(found) == 1, (number, len(found))
    return found[0]


def gml_id_of(block):
    return re.search(r'gml:id="([^"]*)"', block).group(1)


def ring_of(block):
    numbers = re.search(r"<gml:posList[^>]*>(.*?)</gml:posList>", block, re.S).group(1).split()
    return [(numbers[i], numbers[i + 1]) for i in range(0, len(numbers), 2)]


p3, p4 = current_parcel("810/3"), current_parcel("810/4")
ring3, ring4 = ring_of(p3.group(0)), ring_of(p4.group(0))
# 810/3 is a notch in 810/4: the merged ring keeps 810/4's outer run and
# takes 810/3's outer run instead of the common one.
common = set(ring3) & set(ring4)
start3 = ring3.index(("5724160.96", "8430765.32"))
outer3 = [p for p in (ring3[start3:-1] + ring3[:start3]) if p not in common or p == ring3[start3]]
assert outer3 == [("5724160.96", "8430765.32"), ("5724163.44", "8430752.37")], outer3
cut = ring4.index(("5724160.96", "8430765.32"))
merged = ring4[:cut] + outer3 + [("5724097.01", "8430745.38"), ring4[0]]
assert merged[0] == merged[-1] and len(merged) == 8, merged
dropped = sorted(common - set(merged))
assert len(dropped) == 3, dropped

block4 = p4.group(0)
local4 = re.search(r"<egb:lokalnyId>([^<]*)</egb:lokalnyId>", block4).group(1)
local_new = "12590000" + local4[8:]
id3, id4 = gml_id_of(p3.group(0)), gml_id_of(block4)
pos4 = re.search(r"<gml:posList[^>]*>(.*?)</gml:posList>", block4, re.S).group(1)
parcel_new = block4.replace(pos4, " ".join(x + " " + y for x, y in merged)).replace(local4, local_new)
parcel_new = parcel_new.replace(PRECINCT + "810/4<", PRECINCT + "1259<").replace(">0.57<", ">0.6906<")
id_new = gml_id_of(parcel_new)

# The demolished building: the smaller one of 810/3.
buildings = [m for m in re.finditer(r"<egb:EGB_Budynek\b.*?</egb:EGB_Budynek>", text, re.S)
             if 'xlink:href="' + id3 + '"' in m.group(0)]
areas = [re.search(r"<egb:powZabudowy[^>]*>([^<]*)<", m.group(0)).group(1) for m in buildings]
assert sorted(areas) == ["34", "80"], areas
demolished = buildings[areas.index("34")]
demolished_local = re.search(r"<egb:lokalnyId>([^<]*)</egb:lokalnyId>", demolished.group(0)).group(1)
standing_local = re.search(r"<egb:lokalnyId>([^<]*)</egb:lokalnyId>",
                           buildings[areas.index("80")].group(0)).group(1)

cuts = sorted([(p4.start(), p4.end(), parcel_new), member_of(text, p3.start()) + ("",),
               member_of(text, demolished.start()) + ("",)])
new_text = text
for begin, end, replacement in reversed(cuts):
    new_text = new_text[:begin] + replacement + new_text[end:]
new_text = new_text.replace('xlink:href="' + id3 + '"', 'xlink:href="' + id_new + '"')
new_text = new_text.replace('xlink:href="' + id4 + '"', 'xlink:href="' + id_new + '"')
# The point 810/4 shares with 810/2, re-surveyed 0.01 m off wherever it stands.
MOVED = ("5723984.95", "8430776.91")
new_text, moved_count = re.subn(r"5723984\.95(\s+)8430776\.91", r"5723984.96\g<1>8430776.91", new_text)
assert moved_count >= 3, moved_count
open(NEW, "w", encoding="utf-8").write(new_text)

# The field list of 810/4: its register points by their numbers, the
# re-surveyed one 0.01 m off, no register attributes.
extract = json.loads(run("extract", BASE).stdout)
points4 = next(p for p in extract["parcels"] if p["nr"] == "810/4")["_points"]
field = os.path.join(WORK, "teren.txt")
seen = []
with open(field, "w", encoding="utf-8") as out:
    for point in points4:
        key = (str(point["x"]), str(point["y"]))
        if key in seen:
            continue
        seen.append(key)
        x = "5723984.96" if (("%.2f" % float(point["x"]), "%.2f" % float(point["y"])) == MOVED) else point["x"]
        out.write("%s %s %s\n" % (point["nr"], x, point["y"]))

# --- the project and its mapping ----------------------------------------------
db = os.path.join(WORK, "P.sqlite")
init = run("project", "init", db, "--gml", BASE, "--stan-nowy", NEW, "--subject", "810/3,810/4",
           "--mapping", "auto", "--txt", field, "--set", "numer_zgloszenia=GK.6640.1.2026")
check("project id", init.stdout, "1\n")
sliver = [line for line in init.stderr.splitlines() if "pominięto parę działek 810/4 → 810/2" in line]
check("the sliver pair is told", len(sliver), 1)
check("the sliver warning", bool(re.fullmatch(
    r"Ostrzeżenie: pominięto parę działek 810/4 → 810/2: ich pokrycie to same skrawki wzdłuż granicy "
    r"\(0,\d\d m², średnia szerokość 0,\d{4} m\)", sliver[0] if sliver else "")), True)
con = sqlite3.connect(db)
mapping = json.loads(con.execute("select mapowanie_dzialek_json from projekty where id = 1").fetchone()[0])
check("810/3 maps onto 1259", mapping.get("810/3"), ["1259"])
check("810/4 maps onto 1259 alone", mapping.get("810/4"), ["1259"])
check("810/2 stays itself", mapping.get("810/2"), ["810/2"])
parcel_ids = {nr: pid for pid, nr in con.execute("select id, numer_dzialki from dzialki where projekt_id = 1")}
building_ids = {json.loads(extra)["lokalny_id"]: bid
                for bid, extra in con.execute("select id, _extra from budynki where projekt_id = 1")}
con.close()

# A threshold above the sliver leaves it unmeasured; without auto it is refused.
quiet = run("project", "init", os.path.join(WORK, "Q.sqlite"), "--gml", BASE, "--stan-nowy", NEW,
            "--mapping", "auto", "--min-overlap", "1")
check("--min-overlap 1: no warning", [l for l in quiet.stderr.splitlines() if l.startswith("Ostrzeżenie: ")], [])
refused = run("project", "init", os.path.join(WORK, "R.sqlite"), "--gml", BASE, "--min-overlap", "1", expect=2)
check("--min-overlap without auto", "--min-overlap działa tylko z --mapping auto" in refused.stderr, True)


# --- the building lists -------------------------------------------------------
def table_rows(path):
    """The rows of the document's first table, each a list of cell texts."""
    xml = zipfile.ZipFile(path).read("word/document.xml").decode("utf-8")
    table = re.search(r"<w:tbl>.*?</w:tbl>", xml, re.S).group(0)
    rows = []
    for row in re.findall(r"<w:tr[ >].*?</w:tr>", table, re.S):
        cells = []
        for cell in re.findall(r"<w:tc>.*?</w:tc>", row, re.S):
            paragraphs = re.findall(r"<w:p[ >].*?</w:p>", cell, re.S)
            cells.append("\n".join("".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", p)) for p in paragraphs))
        rows.append(cells)
    return rows


def spec_file(name, spec):
    path = os.path.join(WORK, name + ".json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(spec, out)
    return path


gone = os.path.join(WORK, "rozebrany.docx")
listed = run("document", "wzde-budynek", "--project", db, "--spec",
             spec_file("rozebrany", {"typ": "baza", "id": building_ids[demolished_local]}), "--out", gone)
check("the demolished building is told", "Ostrzeżenie: budynek 061304_5.0012.0 nie występuje w stanie nowym, "
      "a działki 810/3 już nie ma: wykazano go jako usunięty" in listed.stderr, True)
rows = {r[1]: r[2:] for r in table_rows(gone) if len(r) >= 4}
check("demolished: area before and after", rows["Pole powierzchni zabudowy (z dokł. zapisu do 1m²)"], ["34.0", "-"])
check("demolished: parcels before and after",
      rows["Identyfikator działek, na których położony jest budynek"], [PRECINCT + "810/3", "-"])
standing = os.path.join(WORK, "stojacy.docx")
listed = run("document", "wzde-budynek", "--project", db, "--spec",
             spec_file("stojacy", {"typ": "baza", "id": building_ids[standing_local]}), "--out", standing)
check("the standing building: no warning", "nie występuje w stanie nowym" in listed.stderr, False)
rows = {r[1]: r[2:] for r in table_rows(standing) if len(r) >= 4}
check("standing: parcels old → new",
      rows["Identyfikator działek, na których położony jest budynek"], [PRECINCT + "810/3", PRECINCT + "1259"])
check("standing: area kept", rows["Pole powierzchni zabudowy (z dokł. zapisu do 1m²)"], ["80.0", "80"])
shared = run("document", "wzde-budynek", "--project", db, "--spec",
             spec_file("usuniety", {"typ": "usuniety", "id": "061304_5.0012.0"}), "--out", os.path.join(WORK, "u.docx"),
             expect=1)
check("removed by a shared identifier is refused",
      "Identyfikator 061304_5.0012.0 nosi w stanie nowym więcej niż jeden budynek" in shared.stderr, True)
check("refused: nothing written", os.path.exists(os.path.join(WORK, "u.docx")), False)

# --- the point lists and the point mapping ------------------------------------
refusal = "Działka 810/4 nie występuje w stanie nowym, a mapowanie działek projektu przenosi ją na 1259"
points = run("document", "wzde-punkty", "--project", db, "--dzialki", str(parcel_ids["810/4"]),
             "--out", os.path.join(WORK, "p.docx"), expect=1)
check("wzde-punkty of a merged parcel is refused", refusal in points.stderr, True)
check("refused: no document", os.path.exists(os.path.join(WORK, "p.docx")), False)
mapped = run("point-mapping", "--project", db, "--dzialki",
             "%d,%d" % (parcel_ids["810/2"], parcel_ids["810/4"]), expect=1)
check("point-mapping with a merged parcel is refused", refusal in mapped.stderr, True)
division = run("document", "wzde-punkty", "--project", db, "--dzialki", str(parcel_ids["810/4"]), "--division",
               "--mimo-brakow", "--out", os.path.join(WORK, "podzial.docx"), "--json")
kinds = sorted({e["typ"] for e in json.loads(division.stdout)["mapowanie_punktow"]})
check("division mode: matched, modified and deleted points", kinds, ["deleted", "match", "modified"])

field_list = json.loads(run("document", "wzde-punkty", "--project", db, "--dzialki", str(parcel_ids["810/4"]),
                            "--source", "txt", "--out", os.path.join(WORK, "teren.docx"), "--json").stdout)
events = field_list["mapowanie_punktow"]
news, bases = field_list["punkty_nowe"], field_list["punkty_bazowe"]
check("every field point is paired", sorted({e["typ"] for e in events}), ["match", "modified"])
for event in events:
    changed = event.get("zmienione_atrybuty", [])
    check("no register attribute reported for %s" % news[event["idx_now"]]["id"],
          [a for a in changed if a in ("spd", "isd", "stb")], [])
    new, base = news[event["idx_now"]], bases[event["idx_baz"]]
    check("register attributes of %s" % new["id"], [new[k] for k in ("spd", "isd", "stb")],
          [base[k] for k in ("spd", "isd", "stb")])
    if event["typ"] == "modified":
        check("the re-surveyed point", (new["x"], changed, new["operat"]),
              ("5723984.96", ["x", "operat"], "GK.6640.1.2026"))
    else:
        check("operat of %s" % new["id"], new["operat"], base["operat"])
check("one point modified", [e["typ"] for e in events].count("modified"), 1)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
