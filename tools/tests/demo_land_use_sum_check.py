#!/usr/bin/env python3
"""The land use of the demo's new parcel 809/3 entered as 0.123 ha against
its area of 0.12 ha of accuracy code 1 (a step of 0.0001 ha), in the new
state of the examples (demo/zasob-nowy.gml) and in the demo's edited entity
file: the differential export and the land-change workbook both warn for
809/3, at the same sum and area; with the rows at 0.12 ha neither does.

  demo_land_use_sum_check.py KALVIRON EXAMPLES_DIR WORK_DIR
"""
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from command_check import check, failures, run, start  # noqa: E402

KALVIRON, EXAMPLES, WORK = sys.argv[1:4]
PARCEL = "061304_5.0012.809/3"
ROW = '<egb:powierzchnia uom="ha">0.12</egb:powierzchnia>'


def demo(area):
    """The demo over a copy of the examples whose 809/3 rows hold `area`;
    the folder of its output."""
    folder = os.path.join(WORK, area)
    examples = os.path.join(folder, "examples")
    shutil.copytree(EXAMPLES, examples)
    path = os.path.join(examples, "demo", "zasob-nowy.gml")
    text = open(path, encoding="utf-8").read()
    parcel = text.index("<egb:idDzialki>%s</egb:idDzialki>" % PARCEL)
    # By my reading of the file: 809/3 of area 0.12, code 1, one row of 0.12.
    check("pole 809/3", '<egb:poleEwidencyjne uom="ha">0.12<' in text[parcel:text.index(ROW, parcel)], True)
    check("kod dokładności 809/3", "<egb:dokladnoscReprezentacjiPola>1<" in text[parcel:text.index(ROW, parcel)],
          True)
    at = text.index(ROW, parcel)
    text = text[:at] + ROW.replace("0.12", area) + text[at + len(ROW):]
    open(path, "w", encoding="utf-8").write(text)
    out = os.path.join(folder, "out")
    run("demo", examples, out)
    return examples, out


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
start(KALVIRON, WORK)
for area, warns in (("0.123", True), ("0.12", False)):
    examples, out = demo(area)

    # The export of the edited drawing with the same rows on 809/3.
    edited = os.path.join(out, "encje-po-edycji.json")
    drawing = json.load(open(edited, encoding="utf-8"))
    parcels = [e for e in drawing["entities"]
               if (e.get("gml_attributes") or {}).get("identyfikator_dzialki") == PARCEL]
    check("encja 809/3", len(parcels), 1)
    attributes = parcels[0]["gml_attributes"]
    check("kod dokładności encji 809/3", (attributes["pole_ewidencyjne"], attributes["dokladnosc_reprezentacji_pola"]),
          (0.12, "1"))
    attributes["klasouzytki"] = [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia": area}]
    json.dump(drawing, open(edited, "w", encoding="utf-8"), ensure_ascii=False)
    os.makedirs(os.path.join(out, "eksport2"))
    exported = run("export-diff", edited, os.path.join(examples, "demo", "zasob.gml"), os.path.join(out, "eksport2"),
                   "demo", "--no-xsd")
    told = [line for line in (exported.stdout + exported.stderr).splitlines()
            if "EGIB: dzialka %s - suma klasouzytkow" % PARCEL in line]
    check("export-diff %s: ostrzeżenia" % area, [line[line.index("EGIB:"):].split(". Eksport")[0] for line in told],
          ["EGIB: dzialka %s - suma klasouzytkow 0.1230 ha rozni sie od pola ewidencyjnego 0.1200 ha o "
           "+0.0030 ha (+30 m2)" % PARCEL] if warns else [])

    # The land-change workbook of the demo's project of the division (the
    # second, made with the GML before division).
    workbook = run("document", "wykaz-gruntowy", "--project", os.path.join(out, "projekt.sqlite"), "--id", "2",
                   "--out-dir", os.path.join(out, "wykaz"))
    told = [line for line in workbook.stderr.splitlines() if line.startswith("[OPERAT] UWAGA: dzialka 809/3 ")]
    check("wykaz-gruntowy %s: ostrzeżenia" % area, told,
          ["[OPERAT] UWAGA: dzialka 809/3 - suma klasouzytkow 0.1230 ha rozni sie od pola ewidencyjnego 0.1200 ha"]
          if warns else [])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("OK")
