#!/usr/bin/env python3
"""Bad values in the inputs of documents and of entity files, each refused
with a Polish sentence naming the file, the entity or record and the field,
never with the runtime's text: a whole number past 64 bits in an entity
file (a whole-number field, the document's version) in every command that
reads one, and in a building spec's id; a kind of value named in Polish; a
survey date of the report data that is no calendar date; an area that is
no finite number.  Each refusal writes no file.

  document_inputs_check.py KALVIRON SOURCE_DIR WORK_DIR
"""
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import failures, run_noted as run, start, write_json  # noqa: E402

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

# A building spec whose id is past 64 bits.
spec = os.path.join(WORK, "budynek.json")
with open(spec, "w", encoding="utf-8") as handle:
    handle.write('{"typ": "baza", "id": %d}' % big)
refused("wzde-budynek id", ["document", "wzde-budynek", "--project", db, "--spec", spec, "--out",
                            os.path.join(WORK, "wynik.docx")],
        "Plik opisu budynku %s: pole id ma liczbę całkowitą spoza zakresu (od -9223372036854775808 do "
        "9223372036854775807): %d" % (spec, big))

# The drawing's parcel list: kinds named in Polish, areas that are no finite number.
attributes = {"numer_dzialki": "809/1", "identyfikator_dzialki": "061304_5.0012.809/1",
              "pole_ewidencyjne": "0.1600", "dokladnosc_reprezentacji_pola": "1"}
change = {"status": "modified", "numer": "809/1", "old_attributes": attributes, "new_attributes": attributes}
good = write_json("zmiana.json", change)
run("document", "wzde-dzialka-rysunek", "--project", db, "--change", good, "--out", os.path.join(WORK, "dobry.docx"))
for name, landuse, sentence in (
        ("null", [None], "klasoużytek [0] musi być obiektem, a jest: brak wartości (null)"),
        ("tekst", "R IVa", "musi być listą klasoużytków, a jest: tekst"),
        ("pole", [{"ofu": "R", "ozu": "R", "ozk": 5}], "klasoużytek [0]: pole ozk musi być tekstem, a jest: liczba"),
        ("nan", [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": "NaN"}],
         "klasoużytek [0]: pole powierzchnia_ha musi być skończoną liczbą hektarów, a jest: 'NaN'"),
        ("inf", [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": "inf ha"}],
         "pole powierzchnia_ha musi być skończoną liczbą hektarów, a jest: 'inf ha'")):
    path = write_json("uzytki-%s.json" % name, landuse)
    refused("klasoużytki %s" % name, ["document", "wzde-dzialka-rysunek", "--project", db, "--change", good,
                                      "--landuse-new", path, "--out", os.path.join(WORK, "wynik.docx")],
            "Plik %s (--landuse-new), %s" % (path, sentence) if sentence.startswith("klasoużytek") else sentence)
for name, record, sentence in (
        ("nan", dict(change, powierzchnia_nowa="NaN"),
         "pole \u201epowierzchnia_nowa\u201d musi być skończoną liczbą hektarów, a jest: 'NaN'"),
        ("duza", dict(change, powierzchnia_stara="1e999"),
         "pole \u201epowierzchnia_stara\u201d musi być skończoną liczbą hektarów, a jest: '1e999'"),
        ("atrybut", dict(change, new_attributes=dict(attributes, pole_ewidencyjne="nan")),
         "pole \u201enew_attributes.pole_ewidencyjne\u201d musi być skończoną liczbą hektarów, a jest: 'nan'"),
        ("rodzaj", dict(change, old_attributes=[1]), "pole \u201eold_attributes\u201d musi być mapą atrybutów "
                                                     "(jest: lista)")):
    path = write_json("zmiana-%s.json" % name, record)
    refused("rekord zmiany %s" % name, ["document", "wzde-dzialka-rysunek", "--project", db, "--change", path,
                                        "--out", os.path.join(WORK, "wynik.docx")],
            "Plik %s (--change): %s" % (path, sentence))
# An area that reads as no number is written as given, as before.
path = write_json("zmiana-tekst.json", dict(change, powierzchnia_nowa="brak"))
run("document", "wzde-dzialka-rysunek", "--project", db, "--change", path, "--out", os.path.join(WORK, "tekst.docx"))

# The report's survey date: a date of the calendar, or a text that is no date.
for date, good_date in (("31.02.2024", False), ("29.02.2023", False), ("2024-13-01", False), ("1.1.24", False),
                        ("29.02.2024", True), ("2024-5-6", True), ("6-7 maja 2024", True)):
    data = write_json("sprawozdanie.json", {"typ_pomiaru": "osnowa", "pliki_bazy": ["zasob.gml"],
                                            "data_pomiaru": date, "data_zakonczenia": "10.05.2024"})
    args = ["document", "sprawozdanie", "--project", db, "--data", data, "--out",
            os.path.join(WORK, ("dobry-%s.docx" % date) if good_date else "wynik.docx")]
    if good_date:
        run(*args)
    else:
        refused("data pomiaru %s" % date, args,
                "Dane sprawozdania, pole data_pomiaru: '%s' nie jest datą z kalendarza (podaj datę w postaci "
                "dd.mm.rrrr albo rrrr-mm-dd)" % date)

if failures:
    raise SystemExit("\n".join(failures))
print("document_inputs_check: ok")
