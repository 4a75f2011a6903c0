#!/usr/bin/env python3
"""Bad values in the inputs of documents and of entity files, each refused
with a Polish sentence naming the file, the entity or record and the field,
never with the runtime's text: a whole number past 64 bits in an entity
file (a whole-number field, the document's version) in every command that
reads one; the documents' inputs: values of the wrong kind, areas that
are no finite number, unknown keys in a building description and report data
(each field tried with every bad value in document_fields_check.py);
survey dates of the calendar and ranges of days;
field lists whose coordinates are no finite numbers, each such line left
out with a warning naming its file; a parcel mapping naming new parcels
the new state lacks.  Each refusal writes no file.

  document_inputs_check.py KALVIRON SOURCE_DIR WORK_DIR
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
from command_check import check, failures, run_noted as run, start, write_json  # noqa: E402

KALVIRON, SOURCE, WORK = sys.argv[1:4]
DEMO = os.path.join(SOURCE, "examples", "demo")
RUNTIME = ("too large to convert", "NoneType", "a jest: dict", "a jest: str", "(jest: dict", "(jest: str")


def refused(what, args, sentence, expect=1):
    proc = run(*args, expect=expect)
    if sentence not in proc.stderr:
        failures.append("%s: brak zdania %r w:\n%s" % (what, sentence, proc.stderr[-600:]))
    for text in RUNTIME:
        if text in proc.stderr:
            failures.append("%s: tekst środowiska %r w:\n%s" % (what, text, proc.stderr[-600:]))
    written = [name for name in os.listdir(WORK) if name.startswith("wynik")]
    if written:
        failures.append("%s: zapisano %s" % (what, written))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
start(KALVIRON, WORK)
source = os.path.join(DEMO, "zasob.gml")
sheet = os.path.join(DEMO, "arkusz.dxf")
entities = os.path.join(WORK, "encje.json")
run("entities", source, "--out", entities)
with open(entities, encoding="utf-8") as handle:
    document = json.load(handle)

# A whole number past 64 bits: in an entity's whole-number field, and in the
# document's version; 2**31, past the field's own range, and 2**70 alike.
big = 2 ** 70
cases = []
for value in (2 ** 31, big):
    broken = json.loads(json.dumps(document))
    broken["entities"][1]["color"] = value
    cases.append((write_json("kolor-%d.json" % value.bit_length(), broken),
                  "Plik encji: encja [1]", "pole 'color' ma liczbe calkowita spoza zakresu (od -2147483648 do "
                                            "2147483647)"))
broken = dict(document, version=big)
cases.append((write_json("wersja.json", broken), "Plik encji:", "pole 'version' musi miec wartosc 1"))
for path, entity, field in cases:
    for args in (["choices", path], ["decorate", path], ["enrich", path], ["geometry", path], ["plan", path],
                 ["clip", path, sheet, "--out", os.path.join(WORK, "wynik.json")],
                 ["legibility", path, sheet, "--out", os.path.join(WORK, "wynik.json")],
                 ["declutter", path, sheet, "--out", os.path.join(WORK, "wynik.json")],
                 ["export-diff", path, source, os.path.join(WORK, "wynik-eksport"), "demo", "--no-xsd"]):
        proc = run(*args, expect=1)
        message = [line for line in proc.stderr.splitlines() if entity in line and field in line]
        if not message or not message[0].endswith("(plik %s)" % path):
            failures.append("%s %s: brak komunikatu o %s w pliku:\n%s" % (args[0], os.path.basename(path), field,
                                                                       proc.stderr[-500:]))
        for text in RUNTIME:
            if text in proc.stderr:
                failures.append("%s: tekst środowiska %r" % (args[0], text))

# The operat's project for the documents.
db = os.path.join(WORK, "projekt.sqlite")
run("project", "init", db, "--gml", source, "--stan-nowy", os.path.join(DEMO, "zasob-nowy.gml"), "--mapping",
    "auto", "--subject", "809/1, 809/2", "--set", "nazwa_pracy=Podział", "--set", "numer_zgloszenia=GK.1")

# A building description whose id is past 64 bits.
spec = os.path.join(WORK, "budynek.json")
with open(spec, "w", encoding="utf-8") as handle:
    handle.write('{"typ": "baza", "id": %d}' % big)
refused("wzde-budynek id", ["document", "wzde-budynek", "--project", db, "--spec", spec, "--out",
                            os.path.join(WORK, "wynik.docx")],
        "Plik opisu budynku %s: pole \u201eid\u201d musi być liczbą całkowitą od 1 do 9223372036854775807, a "
        "jest: liczba %d" % (spec, big))

# The drawing's parcel list: kinds named in Polish, areas that are no finite number.
attributes = {"numer_dzialki": "809/1", "identyfikator_dzialki": "061304_5.0012.809/1",
              "pole_ewidencyjne": "0.1600", "dokladnosc_reprezentacji_pola": "1"}
change = {"status": "modified", "numer": "809/1", "old_attributes": attributes, "new_attributes": attributes}
good = write_json("zmiana.json", change)
run("document", "wzde-dzialka-rysunek", "--project", db, "--change", good, "--out", os.path.join(WORK, "dobry.docx"))
for name, landuse, sentence in (
        ("null", [None], "klasoużytek [0] musi być obiektem JSON, a jest: brak wartości (null)"),
        ("tekst", "R IVa", "musi być listą (klasoużytek), a jest: tekst"),
        ("pole", [{"ofu": "R", "ozu": "R", "ozk": 5}],
         "klasoużytek [0]: pole \u201eozk\u201d musi być tekstem, a jest: liczba"),
        ("nan", [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": "NaN"}],
         "klasoużytek [0]: pole \u201epowierzchnia_ha\u201d musi być liczbą hektarów od 0 do 100000000 (liczbą albo tekstem liczby), a jest: tekst 'NaN'"),
        ("inf", [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": "inf ha"}],
         "pole \u201epowierzchnia_ha\u201d musi być liczbą hektarów od 0 do 100000000 (liczbą albo tekstem liczby), a jest: tekst 'inf ha'")):
    path = write_json("uzytki-%s.json" % name, landuse)
    refused("klasoużytki %s" % name, ["document", "wzde-dzialka-rysunek", "--project", db, "--change", good,
                                      "--landuse-new", path, "--out", os.path.join(WORK, "wynik.docx")],
            "Plik %s (--landuse-new), %s" % (path, sentence) if sentence.startswith("klasoużytek") else sentence)
for name, record, sentence in (
        ("nan", dict(change, powierzchnia_nowa="NaN"),
         "pole \u201epowierzchnia_nowa\u201d musi być liczbą hektarów od 0 do 100000000 (liczbą albo tekstem liczby), a jest: tekst 'NaN'"),
        ("duza", dict(change, powierzchnia_stara="1e999"),
         "pole \u201epowierzchnia_stara\u201d musi być liczbą hektarów od 0 do 100000000 (liczbą albo tekstem liczby), a jest: tekst '1e999'"),
        ("atrybut", dict(change, new_attributes=dict(attributes, pole_ewidencyjne="nan")),
         "pole \u201enew_attributes.pole_ewidencyjne\u201d musi być liczbą hektarów od 0 do 100000000 (liczbą albo tekstem liczby), a jest: tekst 'nan'"),
        ("rodzaj", dict(change, old_attributes=[1]), "pole \u201eold_attributes\u201d musi być obiektem JSON, "
                                                     "a jest: lista"),
        # An area that reads as no number is no area.
        ("tekst", dict(change, powierzchnia_nowa="brak"), "pole \u201epowierzchnia_nowa\u201d musi być liczbą hektarów od 0 do 100000000 (liczbą albo tekstem liczby), a jest: tekst 'brak'")):
    path = write_json("zmiana-%s.json" % name, record)
    refused("rekord zmiany %s" % name, ["document", "wzde-dzialka-rysunek", "--project", db, "--change", path,
                                        "--out", os.path.join(WORK, "wynik.docx")],
            "Plik %s (--change): %s" % (path, sentence))

building = {"typ": "baza", "id": 1}
building_args = lambda path: ["document", "wzde-budynek", "--project", db, "--spec", path]  # noqa: E731
report = {"typ_pomiaru": "osnowa", "pliki_bazy": ["zasob.gml"], "data_pomiaru": "06.05.2024",
          "data_zakonczenia": "10.05.2024", "h_punktu_osnowy": 101.5}
report_args = lambda path: ["document", "sprawozdanie", "--project", db, "--data", path]  # noqa: E731
BIG = 1234567890123456789012345

# The unknown keys of the examples: a mistyped id and a mistyped survey date.
for key, base, args_of in (("idd", building, building_args), ("data_pomiar", report, report_args)):
    path = write_json("klucz-%s.json" % key, dict(base, **{key: 1}))
    refused("klucz %s" % key, args_of(path) + ["--out", os.path.join(WORK, "wynik.docx")],
            "%s: nieznany klucz \u201e%s\u201d" % (path, key))

# The report's survey date: a date of the calendar, or a range of days of one month.
for date, good_date in (("31.02.2024", False), ("29.02.2023", False), ("2024-13-01", False), ("1.1.24", False),
                        ("20240506", False), ("jutro", False), ("6-7 maja 2024", False), ("08-06.05.2024", False),
                        ("29.02.2024", True), ("2024-5-6", True), ("06-08.05.2024", True)):
    data = write_json("sprawozdanie.json", dict(report, data_pomiaru=date))
    args = ["document", "sprawozdanie", "--project", db, "--data", data, "--out",
            os.path.join(WORK, ("dobry-%s.docx" % date) if good_date else "wynik.docx")]
    if good_date:
        run(*args)
    else:
        refused("data pomiaru %s" % date, args,
                "Plik danych sprawozdania %s: pole \u201edata_pomiaru\u201d musi być datą z kalendarza w postaci "
                "dd.mm.rrrr albo rrrr-mm-dd albo zakresem dni w postaci dd-dd.mm.rrrr, a jest: tekst '%s'"
                % (data, date))

# A field list with coordinates that are no finite number within reach:
# each such line left out with a warning naming the file, the line and the
# field, under -q too; the documents made from the list without them.
with open(os.path.join(DEMO, "pomiar.txt"), encoding="utf-8") as handle:
    field_lines = handle.read().rstrip("\n").split("\n")
XY = "musi być liczbą metrów od -1000000000 do 1000000000 (liczbą albo tekstem liczby), a jest: "
bad_lines = {"ZLY1": ("ZLY1 NaN 8430750.00", "pole \u201ex\u201d %stekst 'NaN'" % XY),
             "ZLY2": ("ZLY2 abc 8430750.00", "pole \u201ex\u201d %stekst 'abc'" % XY),
             "ZLY3": ("ZLY3 5724100.00 1e400", "pole \u201ey\u201d %stekst '1e400'" % XY),
             "ZLY4": ("ZLY4 %d 8430750.00" % BIG, "pole \u201ex\u201d %stekst '%d'" % (XY, BIG))}
lists = {}
for name, kept in (("pomiar-zly.txt", ["ZLY1", "ZLY2"]), ("teren-zly.txt", ["ZLY3", "ZLY4"])):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("\n".join(field_lines + [bad_lines[k][0] for k in kept]) + "\n")
    lists[path] = kept
for path, kept in lists.items():
    proc = run("-q", "points", path)
    check("points %s: punkty" % os.path.basename(path), [p["id"] for p in json.loads(proc.stdout)["punkty"]],
          [line.split()[0] for line in field_lines])
    check("points %s: ostrzeżenia" % os.path.basename(path), proc.stderr.splitlines(),
          ["[OSTRZEŻENIE] Pominięto wiersz %d pliku %s: %s" % (len(field_lines) + 1 + n, path, bad_lines[k][1])
           for n, k in enumerate(kept)])
field_db = os.path.join(WORK, "pomiar-zly.sqlite")
proc = run("-q", "project", "init", field_db, "--gml", source, "--txt", list(lists)[0],
           "--txt-teren", list(lists)[1])
for path, kept in lists.items():
    for n, k in enumerate(kept):
        line = "[OSTRZEŻENIE] Pominięto wiersz %d pliku %s: %s" % (len(field_lines) + 1 + n, path, bad_lines[k][1])
        check("project init: %s" % k, line in proc.stderr.splitlines(), True)
details = os.path.join(WORK, "szczegoly-zle.docx")
run("document", "wykaz-szczegolow", "--project", field_db, "--out", details)
with zipfile.ZipFile(details) as package:
    body = package.read("word/document.xml").decode("utf-8")
check("wykaz szczegółów bez pominiętych punktów", [k for k in bad_lines if k in body] + re.findall("NaN|abc", body),
      [])
check("wykaz szczegółów z punktami wykazu", all(line.split()[0] in body for line in field_lines), True)

# A mapping naming new parcels the new state lacks: refused naming them and
# the file, no project written.  The document of a stored mapping such as
# that warns of the relation without new-state data, under -q too.
new_state = os.path.join(DEMO, "zasob-nowy.gml")
mapping = write_json("mapowanie-zle.json", {"809/2": ["809/7", "809/8"]})
refused_db = os.path.join(WORK, "odmowa-mapowanie.sqlite")
proc = run("project", "init", refused_db, "--gml", source, "--stan-nowy", new_state, "--mapping", mapping,
           expect=1)
check("project init: mapowanie bez działek stanu nowego",
      "--mapping: plik %s wskazuje działki stanu nowego 809/7, 809/8, których nie ma w pliku stanu nowego %s"
      % (mapping, new_state) in proc.stderr, True)
check("project init: mapowanie odmówione bez bazy", os.path.exists(refused_db), False)
for name, value, found in (("lista", ["809/3"], "lista"), ("liczba", {"809/2": 5}, "liczba 5")):
    path = write_json("mapowanie-%s.json" % name, value)
    proc = run("project", "init", refused_db, "--gml", source, "--stan-nowy", new_state, "--mapping", path,
               expect=1)
    check("project init: mapowanie %s" % name, found in proc.stderr and path in proc.stderr, True)
good_mapping = write_json("mapowanie.json", {"809/2": ["809/3", "809/4"]})
mapped_db = os.path.join(WORK, "mapowanie.sqlite")
run("project", "init", mapped_db, "--gml", source, "--stan-nowy", new_state, "--mapping", good_mapping,
    "--subject", "809/2")
with sqlite3.connect(mapped_db) as connection:
    connection.execute("UPDATE projekty SET mapowanie_dzialek_json = ?", (json.dumps({"809/2": ["809/7", "809/8"]}),))
    subject_ids = [str(row[0]) for row in connection.execute("SELECT id FROM dzialki WHERE czy_przedmiotowa = 1")]
proc = run("-q", "document", "wzde-dzialki", "--project", mapped_db, "--dzialki", ",".join(subject_ids), "--out",
           os.path.join(WORK, "wzde-bez-stanu.docx"))
check("wzde-dzialki -q: relacja bez stanu nowego",
      "[WZDE DZIALKI] Brak danych stanu nowego dla dzialek 809/7, 809/8" in proc.stderr.splitlines(), True)

if failures:
    raise SystemExit("\n".join(failures))
print("document_inputs_check: ok")
