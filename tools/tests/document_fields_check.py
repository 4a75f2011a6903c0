#!/usr/bin/env python3
"""Every field of every JSON input of the documents (change records of the
drawing kinds, land-use rows, building description, report data) tried with null,
an empty text, 25 digits, "NaN", "inf", -1, "jutro", "31.02.2024", a list
and an object, then an unknown key: refused naming the file, the record,
the field, what it expects and what it holds, never with the value layer's
words, and no document written; or taken where the field takes the value.

Then every JSON input of the command table (each option row that names a
field table, kal_command_table): every field of it, at every level of its
records, tried with one table of bad values and an unknown key; refused
(exit 1, nothing written) naming the file, the record and the field, or
taken where the table takes the value, never with the value layer's words.
An option row whose value is a JSON file and that names no table fails the
check unless OPEN_INPUTS names it.

  document_fields_check.py KALVIRON SOURCE_DIR WORK_DIR COMMAND_TABLE
"""
import json
import os
import re
import shutil
import subprocess
import sys
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import failures, run_noted as run, start, write_json  # noqa: E402

KALVIRON, SOURCE, WORK, COMMAND_TABLE = sys.argv[1:5]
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


# --- Every JSON input of the command table, through its field table ----------

# The one table of bad values every field of every input is tried with.
BAD = (("duza", BIG), ("null", None), ("nan", "NaN"), ("jutro", "jutro"), ("data", "31.02.2024"),
       ("minus", -5))
VALUE_LAYER = re.compile(r"\bNone\b|NoneType|expected int|list index out of range|Python int too large|"
                         r"C long|\bdict\b|\bstr\b")
# Option rows of a JSON file not yet read through a field table, each with
# what still reads it.
OPEN_INPUTS = {
    ("document wzde-dzialka-rysunek", "--change"): "rekord zmiany: czytaj_rekord_zmiany (sprawdzany wyżej)",
    ("document wzde-podzial-rysunek", "--parent"): "rekord zmiany: czytaj_rekord_zmiany (sprawdzany wyżej)",
    ("document wzde-podzial-rysunek", "--children"): "rekordy zmian: czytaj_rekord_zmiany (sprawdzane wyżej)",
    ("document wzde-budynek-rysunek", "--change"): "rekord zmiany: czytaj_rekord_zmiany",
    ("document wzde-budynek-rysunek", "--entities"): "encje rysunku: czytnik plików encji",
    ("document wzde-budynek-rysunek", "--options"): "opcje wykazu: fields::Record",
    ("document wzde-budynek", "--spec"): "opis budynku: fields::Record (sprawdzany wyżej)",
    ("document sprawozdanie", "--data"): "dane sprawozdania: fields::Record (sprawdzane wyżej)",
    ("catalogue", "--metadata"): "metadane dokumentu: czytane przez katalog",
    ("plan", "--answers"): "odpowiedzi planu: apply_answers",
    ("plan", "--old-plan"): "plan: czytany przez planistę",
    ("wfs-import", "--source"): "odpowiedź usługi WFS: czytnik WFS",
    ("point-mapping", "--pairs"): "pary: read_pairs_file i okno parowania",
    ("document wzde-punkty", "--pairs"): "pary: read_pairs_file i okno parowania",
    ("document wzde-punkty-multi", "--pairs"): "pary: read_pairs_file i okno parowania",
    ("project", "--mapping"): "mapowanie działek: project init",
    ("validate", "--template"): "szablon kontroli: walidator",
}


def taken(field, value):
    """Whether the table takes `value` in `field`."""
    kind = field["rodzaj"]
    if value is None:
        return field["null"]
    if kind == "tekst":
        return isinstance(value, str)
    if kind == "tekst_albo_liczba":
        return True
    if kind in ("liczba", "liczba_calkowita"):
        return isinstance(value, int) and Decimal(field["min"]) <= value <= Decimal(field["max"])
    if kind == "wybor":
        return value in field["wybory"]
    return False


def records_of(table, base):
    """Each record the table describes within `base`, as (path, table): the
    first of a list, the first of each keyed list, and within each record
    the first of its record lists and its records."""
    if table["ksztalt"] == "lista":
        starts = [[0]]
    elif table["ksztalt"] == "listy_wg_klucza":
        starts = [[next(iter(base)), 0]]
    else:
        starts = [[]]
    out = []

    def walk(path, described):
        out.append((path, described))
        for field in described["pola"]:
            if "pozycje" not in field:
                continue
            inner = path + [field["klucz"]] + ([0] if field["rodzaj"] == "rekordy" else [])
            try:
                at(base, inner)
            except (KeyError, IndexError, TypeError):
                failures.append("rekord %s bez przykładu w danych testu" % inner)
                continue
            walk(inner, field["pozycje"])
    for start_path in starts:
        walk(start_path, table)
    return out


def at(node, path):
    for step in path:
        node = node[step]
    return node


def input_cases(entry, option, table, base, args_of, out_option):
    """Every field of every record of `table` in `base` with each of BAD,
    and an unknown key in each record that takes none."""
    name = "%s %s" % (entry, option)
    slug = re.sub(r"[^a-z0-9]+", "-", name)
    for path, described in records_of(table, base):
        place = "".join("[%d]" % step if isinstance(step, int) else "" for step in path)
        tries = [(field["klucz"], field, label, value) for field in described["pola"] for label, value in BAD]
        if not described["otwarta"]:
            tries.append(("nieznany", None, "klucz", 1))
        for key, field, label, value in tries:
            document = json.loads(json.dumps(base))
            at(document, path)[key] = value
            where = "%s: %s%s %s=%s" % (name, "/".join(map(str, path)), place, key, label)
            path_file = write_json(re.sub(r"[^A-Za-z0-9_.-]+", "-", "%s-%s-%s-%s.json"
                                          % (slug, "-".join(map(str, path)), key, label)), document)
            out = os.path.join(WORK, "wynik-wejscia")
            shutil.rmtree(out, ignore_errors=True)
            if os.path.exists(out):
                os.remove(out)
            proc = subprocess.run([KALVIRON, *args_of(path_file), out_option, out], capture_output=True,
                                  text=True, cwd=WORK)
            if VALUE_LAYER.search(proc.stderr):
                failures.append("%s: słowa warstwy wartości w:\n%s" % (where, proc.stderr[-600:]))
            if field is not None and taken(field, value):
                if proc.returncode not in (0, 1):
                    failures.append("%s: kod %d przy wartości, którą tabela przyjmuje:\n%s"
                                    % (where, proc.returncode, proc.stderr[-600:]))
                continue
            if proc.returncode != 1:
                failures.append("%s: kod %d (oczekiwano 1):\n%s" % (where, proc.returncode, proc.stderr[-600:]))
            wanted = ("nieznany klucz \u201enieznany\u201d" if field is None
                      else "\u201e%s\u201d" % key)
            lines = [line for line in proc.stderr.splitlines()
                     if path_file in line and wanted in line and all("[%d]" % step in line for step in path
                                                                      if isinstance(step, int))
                     and all(step in line for step in path if isinstance(step, str))]
            if not lines:
                failures.append("%s: brak odmowy nazywającej plik, rekord i pole w:\n%s"
                                % (where, proc.stderr[-600:]))
            if os.path.exists(out) and (os.path.isfile(out) or os.listdir(out)):
                failures.append("%s: zapisano wynik" % where)


listing = json.loads(subprocess.run([COMMAND_TABLE], capture_output=True, text=True, check=True).stdout)
row = {"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": "0.1600"}
child = dict(change, numer="809/1")
children_good = write_json("dzieci-dobre.json", [child])
mapping_path = os.path.join(WORK, "mapowanie.json")
run("point-mapping", "--project", db, "--dzialki", "1,2", "--division", "--out", mapping_path)
with open(mapping_path, encoding="utf-8") as handle:
    mapping = json.load(handle)
no_pairs = write_json("bez-par.json", [])
point = {"id": "1", "x": 5600000.5, "y": 6500000.25, "h": 101.5}
INPUTS = {
    ("document wzde-dzialki", "--answers"): (
        {"powierzchnia": [{"przycisk": "rejestr", "wszystkie": True}],
         "klasouzytki": [{"akceptuj": True, "klasouzytki_nowe": [
             {"ofu": "B", "ozu": "B", "ozk": "", "powierzchnia": "0.1600", "area": "0.1600"}]}]},
        lambda path: ["document", "wzde-dzialki", "--project", db, "--dzialki", "1,2", "--answers", path], "--out"),
    ("document wzde-dzialka-rysunek", "--landuse-old"): (
        [row], lambda path: ["document", "wzde-dzialka-rysunek", "--project", db, "--change", good,
                             "--landuse-old", path], "--out"),
    ("document wzde-dzialka-rysunek", "--landuse-new"): (
        [row], lambda path: ["document", "wzde-dzialka-rysunek", "--project", db, "--change", good,
                             "--landuse-new", path], "--out"),
    ("document wzde-podzial-rysunek", "--landuse-parent"): (
        [row], lambda path: ["document", "wzde-podzial-rysunek", "--project", db, "--parent", good,
                             "--children", children_good, "--landuse-parent", path], "--out"),
    ("document wzde-podzial-rysunek", "--landuse-children"): (
        {"809/1": [row]}, lambda path: ["document", "wzde-podzial-rysunek", "--project", db, "--parent", good,
                                        "--children", children_good, "--landuse-children", path], "--out"),
    ("document wykaz-egib", "--mapping"): (
        mapping, lambda path: ["document", "wykaz-egib", "--project", db, "--mapping", path], "--out"),
    ("document wzde-punkty-multi", "--mapping"): (
        mapping, lambda path: ["document", "wzde-punkty-multi", "--project", db, "--dzialki", "1,2", "--division",
                               "--mimo-brakow", "--mapping", path], "--out-dir"),
    ("point-mapping", "--previous"): (
        mapping, lambda path: ["point-mapping", "--project", db, "--dzialki", "1,2", "--division", "--pairs",
                               no_pairs, "--previous", path], "--out"),
    ("document wykaz-szczegolow", "--points"): (
        [point], lambda path: ["document", "wykaz-szczegolow", "--project", db, "--points", path], "--out"),
    ("document wykaz-egib", "--categories"): (
        {"punkty_a": [point], "punkty_b": [point], "punkty_c": [point]},
        lambda path: ["document", "wykaz-egib", "--project", db, "--categories", path], "--out"),
}
seen = set()
# KAL_FIELDS_INPUT="document wzde-dzialki --answers" tries that input alone.
ONLY = os.environ.get("KAL_FIELDS_INPUT")
for entry in listing["polecenia"]:
    # The files a run writes are no inputs.
    written = {mark["gdy"] for mark in entry["zapisy"]}
    for given in entry.get("wejscia_json", []):
        key = (entry["nazwa"], given["opcja"])
        if key[1] in written:
            continue
        seen.add(key)
        if given["tabela"] is None:
            if key not in OPEN_INPUTS:
                failures.append("%s %s: plik JSON bez tabeli pól" % key)
            continue
        if key not in INPUTS:
            failures.append("%s %s: wejście JSON bez przypadku w tym teście" % key)
            continue
        if ONLY and ONLY != "%s %s" % key:
            continue
        base, args_of, out_option = INPUTS[key]
        # The base itself is taken.
        # One input's base writes a file there, the next a folder: start afresh.
        base_out = os.path.join(WORK, "baza-wynik")
        if os.path.isdir(base_out) and not os.path.islink(base_out):
            shutil.rmtree(base_out)
        elif os.path.lexists(base_out):
            os.remove(base_out)
        run(*args_of(write_json("baza.json", base)), out_option, base_out)
        input_cases(entry["nazwa"], given["opcja"], given["tabela"], base, args_of, out_option)
for key in set(INPUTS) - seen if not ONLY else ():
    failures.append("%s %s: przypadek testu bez wejścia JSON w tablicy poleceń" % key)

if failures:
    raise SystemExit("\n".join(failures))
print("document_fields_check: ok")
