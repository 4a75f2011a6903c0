#!/usr/bin/env python3
"""Every field of every JSON input of the documents (change records of the
drawing kinds, land-use rows, building description, report data) tried with null,
an empty text, 25 digits, "NaN", "inf", -1, "jutro", "31.02.2024", a list
and an object, then an unknown key: refused naming the file, the record,
the field, what it expects and what it holds, never with the value layer's
words, and no document written; or taken where the field takes the value.

  document_fields_check.py KALVIRON SOURCE_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import failures, run_noted as run, start, write_json  # noqa: E402

KALVIRON, SOURCE, WORK = sys.argv[1:4]
DEMO = os.path.join(SOURCE, "examples", "demo")

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
start(KALVIRON, WORK)
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", os.path.join(DEMO, "zasob.gml"), "--stan-nowy", os.path.join(DEMO, "zasob-nowy.gml"),
    "--mapping", "auto", "--subject", "809/1, 809/2", "--set", "nazwa_pracy=Podział", "--set", "numer_zgloszenia=GK.1")
attributes = {"numer_dzialki": "809/1", "identyfikator_dzialki": "061304_5.0012.809/1",
              "pole_ewidencyjne": "0.1600", "dokladnosc_reprezentacji_pola": "1"}
change = {"status": "modified", "numer": "809/1", "old_attributes": attributes, "new_attributes": attributes}

# The values every field of every JSON input of the documents is tried
# with: refused naming the file, the record and the field, what was found
# and what is expected, or taken where the field takes it; a refusal writes
# no document.
BIG = 1234567890123456789012345
VALUES = (("null", None), ("pusty", ""), ("duza", BIG), ("nan", "NaN"), ("inf", "inf"), ("minus", -1),
          ("jutro", "jutro"), ("data", "31.02.2024"), ("lista", [1]), ("obiekt", {"a": 1}))
FOUND = {"null": "brak wartości (null)", "pusty": "tekst ''", "duza": "liczba %d" % BIG, "nan": "tekst 'NaN'",
         "inf": "tekst 'inf'", "minus": "liczba -1", "jutro": "tekst 'jutro'", "data": "tekst '31.02.2024'",
         "lista": "lista", "obiekt": "obiekt"}
TEXTS = ("pusty", "nan", "inf", "jutro", "data")
ENGLISH = re.compile(r"\bNone\b|NoneType|int too large|C long|\bdict\b|\bstr\b")


def as_file(name, record):
    """The input file of one record: a list of it for the inputs that list records."""
    return [record] if name == "uzytki" else record


def tried(what, args_of, base, fields, taken, place, name, found=None):
    """Each of `fields` in a copy of `base` set to each of VALUES, then an
    unknown key; `args_of` gives the command for the file's path, `place` the
    words that name the file and the record, `found` what a refusal names
    where it names a part of the value (a list's item)."""
    for field in fields:
        for label, value in VALUES:
            record = json.loads(json.dumps(base))
            record[field] = value
            path = write_json("%s-%s-%s.json" % (name, field, label), as_file(name, record))
            out = os.path.join(WORK, "wynik.docx")
            case = "%s %s=%s" % (what, field, label)
            if (field, label) in taken:
                run(*args_of(path), "--out", os.path.join(WORK, "przyjety.docx"))
                continue
            proc = run(*args_of(path), "--out", out, expect=1)
            shown = (found or {}).get((field, label), FOUND[label])
            named = [line for line in proc.stderr.splitlines()
                     if place(path) in line and re.search("\u201e%s(\\[\\d+\\])*\u201d musi być " % field, line)
                     and line.endswith("a jest: %s" % shown)]
            if not named:
                failures.append("%s: brak odmowy nazywającej plik, rekord, pole i wartość w:\n%s"
                                % (case, proc.stderr[-600:]))
            if ENGLISH.search(proc.stderr):
                failures.append("%s: słowa warstwy wartości w:\n%s" % (case, proc.stderr[-600:]))
            if os.path.exists(out):
                failures.append("%s: zapisano dokument" % case)
                os.remove(out)
    path = write_json("%s-klucz.json" % name, as_file(name, dict(base, nieznany=1)))
    proc = run(*args_of(path), "--out", os.path.join(WORK, "wynik.docx"), expect=1)
    if "%s nieznany klucz \u201enieznany\u201d" % place(path)[:-len(" pole")] not in proc.stderr:
        failures.append("%s: nieznany klucz przyjęty albo nienazwany:\n%s" % (what, proc.stderr[-600:]))


change = dict(change, powierzchnia_stara=0.16, powierzchnia_nowa="0,1600 ha")
tried("rekord zmiany", lambda path: ["document", "wzde-dzialka-rysunek", "--project", db, "--change", path],
      change, ["status", "numer", "local_id", "old_points", "new_points", "old_attributes", "new_attributes",
               "powierzchnia_stara", "powierzchnia_nowa"],
      {("status", t) for t in TEXTS} | {(f, t) for f in ("numer", "local_id") for t in TEXTS + ("duza", "minus")} |
      {("old_attributes", "obiekt"), ("new_attributes", "obiekt")},
      lambda path: "Plik %s (--change): pole" % path, "zmiana",
      {("old_points", "lista"): "liczba 1", ("new_points", "lista"): "liczba 1"})
# The children of a division: each record named by its place in its file.
parent = write_json("rodzic.json", change)
children = write_json("dzieci.json", [change, dict(change, powierzchnia_nowa=None)])
out = os.path.join(WORK, "wynik.docx")
proc = run("document", "wzde-podzial-rysunek", "--project", db, "--parent", parent, "--children", children, "--out",
           out, expect=1)
if ("Plik %s (--children), rekord [1]: pole \u201epowierzchnia_nowa\u201d musi być liczbą hektarów od 0 do "
        "100000000 (liczbą albo tekstem liczby), a jest: brak wartości (null)" % children) not in proc.stderr:
    failures.append("rekord potomny: brak odmowy nazywającej plik, rekord i pole w:\n%s" % proc.stderr[-600:])
if os.path.exists(out):
    failures.append("rekord potomny: zapisano dokument")
good = write_json("zmiana.json", change)
tried("klasoużytek", lambda path: ["document", "wzde-dzialka-rysunek", "--project", db, "--change", good,
                                   "--landuse-new", path],
      {"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": "0.1600"}, ["ofu", "ozu", "ozk", "powierzchnia_ha"],
      {(f, t) for f in ("ofu", "ozu", "ozk") for t in TEXTS},
      lambda path: "Plik %s (--landuse-new), klasoużytek [0]: pole" % path, "uzytki")
building = {"typ": "baza", "id": 1}
building_args = lambda path: ["document", "wzde-budynek", "--project", db, "--spec", path]  # noqa: E731
tried("opis budynku", building_args, building, ["typ", "id", "idx", "stan_nowy_idx"], set(),
      lambda path: "Plik opisu budynku %s: pole" % path, "budynek")
report = {"typ_pomiaru": "osnowa", "pliki_bazy": ["zasob.gml"], "data_pomiaru": "06.05.2024",
          "data_zakonczenia": "10.05.2024", "h_punktu_osnowy": 101.5}
report_args = lambda path: ["document", "sprawozdanie", "--project", db, "--data", path]  # noqa: E731
tried("dane sprawozdania", report_args, report,
      ["data_pomiaru", "data_zakonczenia", "data_rozpoczecia", "typ_pomiaru", "opis_prac", "h_punktu_osnowy",
       "liczba_przedmiotowych", "bez_zmian", "pliki_bazy"],
      {("data_pomiaru", "pusty"), ("data_zakonczenia", "pusty"), ("data_rozpoczecia", "pusty"),
       ("h_punktu_osnowy", "null"), ("h_punktu_osnowy", "minus")} |
      {(f, t) for f in ("opis_prac", "typ_pomiaru") for t in TEXTS},
      lambda path: "Plik danych sprawozdania %s: pole" % path, "sprawozdanie", {("pliki_bazy", "lista"): "liczba 1"})

if failures:
    raise SystemExit("\n".join(failures))
print("document_fields_check: ok")
