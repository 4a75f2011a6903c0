#!/usr/bin/env python3
"""`kalviron plan --settings` writes the survey date it prints under "Dane
sprawozdania" as `data_pomiaru_pracy`, in ISO form: for a project that holds
a survey date, and for one without it once `spr_data_pomiaru` is answered.
`kalviron export-diff --choices` with those settings writes that date, in
place of the register's older one, into the new version of a fence of the
BDOT500 sample whose vertex moved, with no warning of a missing date.  Read back with the standard library.

  plan_survey_date_check.py KALVIRON SAMPLES_DIR SCHEMAS_DIR WORK_DIR
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import check, failures, run, start_afresh  # noqa: E402
from command_runs import plan_answers  # noqa: E402

KALVIRON, SAMPLES, SCHEMAS, WORK = sys.argv[1:5]
start_afresh(KALVIRON, WORK)

EGIB = os.path.join(SAMPLES, "dane-EGiB.gml")
run("entities", EGIB, "--out", "egib.json")


def answers_for(plan):
    return plan_answers(plan, EGIB)


def settings_of(name, sets):
    """The plan of a project made of the EGiB sample with SETS, every question
    answered: the survey date it prints and the settings file it writes."""
    db = name + ".sqlite"
    run("project", "init", db, "--gml", EGIB, "--subject", "809/2", *sets)
    plan = json.loads(run("plan", "egib.json", "--project", db, "--base", EGIB, "--json", expect=1).stdout)
    answers = answers_for(plan)
    with open(os.path.join(WORK, name + "-odpowiedzi.json"), "w", encoding="utf-8") as out:
        json.dump(answers, out, ensure_ascii=False)
    printed = run("plan", "egib.json", "--project", db, "--base", EGIB, "--answers", name + "-odpowiedzi.json",
                  "--settings", name + "-ustawienia.json").stdout
    date = re.search(r"\nDane sprawozdania:\n(?:  [^\n]*\n)*?  data_pomiaru: ([^\n]*)\n", printed)
    with open(os.path.join(WORK, name + "-ustawienia.json"), encoding="utf-8") as settings:
        return (date.group(1) if date else None), json.load(settings), answers


# A project with its survey date, and one without it.
printed, settings, answers = settings_of("z-data", ["--set", "data_pomiaru=2025-05-14"])
check("with a date: no date question", "spr_data_pomiaru" in answers, False)
check("with a date: printed", printed, "14.05.2025")
check("with a date: settings", settings.get("data_pomiaru_pracy"), "2025-05-14")
check("with a date: no operat number", "numer_operatu_pracy" in settings, False)
printed, settings_answered, answers = settings_of("bez-daty", [])
check("without a date: the question", answers.get("spr_data_pomiaru"), "15.12.2026")
check("without a date: printed", printed, "15.12.2026")
check("without a date: settings", settings_answered.get("data_pomiaru_pracy"), "2026-12-15")

# A fence of the BDOT500 sample whose register note carries an older survey
# date (the sample's fences carry none), one vertex moved.
run("entities", os.path.join(SAMPLES, "dane-BDOT500.gml"), "--out", "bdot-zasob.json")
sample = json.load(open(os.path.join(WORK, "bdot-zasob.json"), encoding="utf-8"))
fence_id = next(e["gml_local_id"] for e in sample["entities"] if e["gml_code"] == "OTOO"
                and e["gml_status"] == "from_gml" and e["entity_type"] == "LWPOLYLINE")
text = open(os.path.join(SAMPLES, "dane-BDOT500.gml"), encoding="utf-8").read()
at = text.index("lokalnyId>" + fence_id + "<")
begin, end = text.rindex("<gml:featureMember>", 0, at), text.index("</gml:featureMember>", at)
member, count = re.subn(r"(<(\w+):informacjaDodatkowa>)([^<]*)(</\2:informacjaDodatkowa>)",
                        r"\1\3; Data pomiaru: 2019-03-01\4", text[begin:end])
assert count == 1, count
BDOT = os.path.join(WORK, "bdot.gml")
with open(BDOT, "w", encoding="utf-8") as out:
    out.write(text[:begin] + member + text[end:])
run("entities", BDOT, "--out", "bdot.json")
drawing = json.load(open(os.path.join(WORK, "bdot.json"), encoding="utf-8"))
fence = next(e for e in drawing["entities"] if e["gml_local_id"] == fence_id and e["entity_type"] == "LWPOLYLINE")
check("the fixture's note", fence["gml_attributes"].get("informacja_dodatkowa", "").endswith(
    "; Data pomiaru: 2019-03-01"), True)
fence["points"][0][0] += 0.5
fence["gml_status"] = "modified"
with open(os.path.join(WORK, "bdot-zmiana.json"), "w", encoding="utf-8") as out:
    json.dump(drawing, out, ensure_ascii=False)
schemas = ["--xsd-dir", os.path.join(SCHEMAS, "registers"), "--catalog", os.path.join(SCHEMAS, "ogc", "catalog.xml")]
for name, date in (("z-data", "2025-05-14"), ("bez-daty", "2026-12-15")):
    os.makedirs(os.path.join(WORK, "out-" + name))
    result = json.loads(run("export-diff", "bdot-zmiana.json", BDOT, "out-" + name, "wynik", "--registers",
                            "BDOT500", "--choices", name + "-ustawienia.json", *schemas, "--json").stdout)["wynik"]
    check("%s: errors" % name, result.get("bledy"), [])
    check("%s: no missing-date warning" % name,
          [w for w in result.get("ostrzezenia", []) if "brak daty pomiaru pracy" in w], [])
    text = open(os.path.join(WORK, "out-" + name, "wynik-BDOT500.gml"), encoding="utf-8").read()
    members = re.findall(r"<gml:featureMember>.*?</gml:featureMember>", text, re.S)
    current = [m for m in members if "lokalnyId>" + fence["gml_local_id"] + "<" in m
               and "koniecWersjaObiekt" not in m]
    check("%s: one new version of the fence" % name, len(current), 1)
    notes = re.findall(r"<[a-z0-9]+:informacjaDodatkowa>([^<]*)<", current[0]) if current else []
    check("%s: the survey date" % name, [n.endswith("; Data pomiaru: " + date) for n in notes], [True])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
