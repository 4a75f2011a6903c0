#!/usr/bin/env python3
"""End to end: a county file of four precincts (four copies of the EGiB sample
from bench/register_county.py, precincts 0012 to 0015, every parcel number
in each of them), with parcel 811 of precinct 0013 cut in two in the new
state.  Every precinct gives the result its first copy gives:

- `kalviron project init --mapping auto` and `kalviron parcel-mapping` map
  each precinct's parcel to its own namesake, keyed by full identifier, and
  the division of 811 in 0013 stays in the mapping;
- `kalviron landuse-refresh` recalculates each precinct's parcels as the
  first precinct's, taking no area from the geometry (each parcel is
  compared with its own base parcel);
- `kalviron document wzde-dzialki` of the four parcels 811 shows each beside
  its own precinct's new state;
- `kalviron plan` over the unedited county's drawing lists for each precinct
  the records of the first one.

  precincts_check.py KALVIRON SOURCE_DIR SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import zipfile

KALVIRON, SOURCE, SAMPLES, WORK = sys.argv[1:5]
PRECINCTS = ["0012", "0013", "0014", "0015"]
from command_check import check, failures  # noqa: E402


def run(*args):
    done = subprocess.run([KALVIRON, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit("kalviron %s: kod %d\n%s" % (" ".join(args), done.returncode, done.stderr[-3000:]))
    return done.stdout


def precinct_of(full_id):
    parts = full_id.split(".")
    return parts[1] if len(parts) == 3 else None


def in_first_precinct(full_id):
    return re.sub(r"^061304_5\.[0-9]{4}\.", "061304_5.0012.", full_id)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
county = os.path.join(WORK, "powiat.gml")
divided = os.path.join(WORK, "powiat-podzial.gml")
subprocess.run([sys.executable, os.path.join(SOURCE, "bench", "register_county.py"), "gml", "4", county,
                SAMPLES], check=True, stdout=subprocess.DEVNULL)
subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "tests", "project_init_divide.py"), county, divided,
                "0013"], check=True)

# The mapping: each precinct's own parcels, by full identifier.
base = json.loads(run("extract", county))
ids = sorted({p["id_full"] for p in base["parcels"]})
check("precincts of the county file", sorted({precinct_of(i) for i in ids}), PRECINCTS)
first = sorted(i for i in ids if precinct_of(i) == "0012")
check("every precinct holds the first one's parcels", sorted({in_first_precinct(i) for i in ids}), first)
expected = {i: [i] for i in ids}
expected["061304_5.0013.811"] = ["811/1", "811/2"]
with open(os.path.join(WORK, "stan-bazowy.json"), "w", encoding="utf-8") as out:
    json.dump(base, out)
with open(os.path.join(WORK, "stan-nowy.json"), "w", encoding="utf-8") as out:
    out.write(run("extract", divided))
mapping = json.loads(run("parcel-mapping", os.path.join(WORK, "stan-bazowy.json"),
                         os.path.join(WORK, "stan-nowy.json")))
check("parcel-mapping", mapping, expected)

db = os.path.join(WORK, "podzial.sqlite")
run("project", "init", db, "--gml", county, "--stan-nowy", divided, "--mapping", "auto", "--subject", "811")
connection = sqlite3.connect(db)
stored = json.loads(connection.execute("select mapowanie_dzialek_json from projekty").fetchone()[0])
check("project init --mapping auto", stored, expected)
rows = connection.execute("select id, identyfikator_pelny from dzialki where numer_dzialki = '811' "
                          "order by identyfikator_pelny").fetchall()
connection.close()
check("subject parcels 811", [r[1] for r in rows], ["061304_5.%s.811" % p for p in PRECINCTS])

# The land-use recalculation of an unchanged county: each precinct as the first.
same = os.path.join(WORK, "bez-zmian.sqlite")
run("project", "init", same, "--gml", county)
refreshed = json.loads(run("landuse-refresh", "--project", same))
by_precinct = {}
for parcel in refreshed:
    key = (parcel["nr"], parcel.get("pow"), parcel.get("_klasouzytki_z_przeciecia", False),
           parcel.get("_pow_z_geometrii", False), json.dumps(parcel.get("klasouzytki"), sort_keys=True))
    by_precinct.setdefault(precinct_of(parcel["id_full"]), []).append(key)
check("precincts of landuse-refresh", sorted(by_precinct), PRECINCTS)
for precinct in PRECINCTS[1:]:
    check("landuse-refresh of precinct " + precinct, sorted(by_precinct.get(precinct, [])),
          sorted(by_precinct["0012"]))
check("areas taken from geometry", sum(1 for p in refreshed if p.get("_pow_z_geometrii")), 0)
check("recalculated parcels of the first precinct", sum(1 for k in by_precinct["0012"] if k[2]), 27)
pow_809_1 = [p["pow"] for p in refreshed if p["id_full"] == "061304_5.0013.809/1"]
check("area of 061304_5.0013.809/1", pow_809_1, ["0.242"])

# The parcel change list of the four parcels 811.
document = os.path.join(WORK, "wzde.docx")
run("document", "wzde-dzialki", "--project", db, "--dzialki", ",".join(str(r[0]) for r in rows), "--out", document)
body = zipfile.ZipFile(document).read("word/document.xml").decode("utf-8")
table = re.search(r"<w:tbl>.*?</w:tbl>", body, re.S).group(0)
blocks = []
for tr in re.findall(r"<w:tr[ >].*?</w:tr>", table, re.S):
    cells = ["\n".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", tc)) for tc in re.findall(r"<w:tc>.*?</w:tc>", tr, re.S)]
    if len(cells) > 7 and cells[2].startswith("811\n"):
        blocks.append(cells[2:8])
check("blocks of the change list", len(blocks), 4)
for precinct, block in zip(PRECINCTS, blocks):
    own = "061304_5.%s.811" % precinct
    check("old state of " + own, block[0], "811\n" + own)
    if precinct == "0013":
        check("new state of " + own, block[4], "811/1\n811/2\n%s/1\n%s/2" % (own, own))
    else:
        check("new state of " + own, block[4], "811\n" + own)
    check("areas of " + own, (block[1], block[5]), (blocks[0][1], blocks[0][5]))

# The work plan over the unedited county's drawing: each precinct's records
# as the first precinct's.
entities = os.path.join(WORK, "obiekty.json")
run("entities", county, "--out", entities)
plan = json.loads(run("plan", entities, "--json"))
records = {}
for kind in ("dzialki", "budynki"):
    for record in plan["analysis"][kind]:
        ident = record.get("id_budynku") or record.get("id_dzialki") or record.get("id_full") or ""
        shown = {k: v for k, v in record.items() if k not in ("local_id", "id_budynku", "id_dzialki", "id_full")}
        records.setdefault(precinct_of(ident), []).append((kind, json.dumps(shown, sort_keys=True)))
check("precincts of the plan", sorted(records), PRECINCTS)
for precinct in PRECINCTS[1:]:
    check("plan of precinct " + precinct, sorted(records.get(precinct, [])), sorted(records.get("0012", [])))

if failures:
    sys.exit("\n".join(failures))
print("ok")
