"""The host's command table with its write marks, a fixture made from the
examples and the samples, and one or more runs of every command and document
kind of the table on it: shared by the check that runs each of them under
strace against its marks (command_writes_check.py) and by the fault sweep
(catalogue_faults_check.py), which takes its writing commands from here.

The fixture is the demo's output folder (its project database with two
projects, their folders and stored documents, its entity files, exports and
document inputs) and a few inputs of our own, all under one work folder; a
run names its files by the placeholders {W} (the work folder), {E} (the
examples) and {S} (the samples)."""
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys

# The content of the document that only its row holds (id ROW_HELD).
ROW_HELD_CONTENT = b"%PDF tresc w wierszu bazy " * 40


def table(program):
    """The entries of the command table: name -> its marks, each a dict with
    "baza", "plik_projektu", "plik_uzytkownika", "gdy" and "bez"."""
    out = subprocess.run([program], capture_output=True, check=True).stdout
    return {entry["nazwa"]: entry["zapisy"] for entry in json.loads(out)["polecenia"]}


def entry_of(args):
    """The table entry a command line runs: "document KIND" for a document
    kind, else the command."""
    if args[0] == "document" and len(args) > 1:
        return "document " + args[1]
    return args[0]


def holds(mark, args):
    """Whether `mark` holds for a run with `args`: it holds for every run or
    the run names its option or action, and the run names none of the
    options that keep it from holding."""
    return (not mark["gdy"] or mark["gdy"] in args[1:]) and not any(word in args[1:] for word in mark["bez"])


def marks_of(marks, args):
    """The marks that hold for a run with `args`."""
    return [mark for mark in marks if holds(mark, args)]


def writing(mark):
    return mark["baza"] or mark["plik_projektu"] or mark["plik_uzytkownika"]


DB = "{W}/demo/projekt.sqlite"
ENTITIES = "{W}/demo/encje-po-edycji.json"
GML = "{E}/demo/zasob.gml"
SHEET = "{E}/demo/arkusz.dxf"
OUT = "{W}/wyniki"

# The runs, each a command line.  A run of a writing form names the files it
# writes under {W}/wyniki (user's files) or the fixture's project.
RUNS = [
    ["audit", "{W}/demo/eksport/demo-EGiB.gml", "--base", GML],
    ["catalogue", "--project", DB],
    ["catalogue", "--project", DB, "--id", "1", "folder"],
    ["catalogue", "--project", DB, "attach", "1", "{W}/wejscie/uzytkownika.docx"],
    ["catalogue", "--project", DB, "--id", "1", "save", "wzde_dzialka", "Lista A", "{W}/wejscie/tresc.docx"],
    ["catalogue", "--project", DB, "replace", "2", "{W}/wejscie/tresc.docx"],
    ["catalogue", "--project", DB, "--id", "1", "import", "{W}/wejscie/zewnetrzny.pdf", "--name", "Mapa"],
    ["catalogue", "--project", DB, "category", "4", "3"],
    ["catalogue", "--project", DB, "--id", "1", "order", "3", "1"],
    ["catalogue", "--project", DB, "read", "{ROW}", "--out", OUT + "/odczyt.pdf"],
    ["catalogue", "--project", DB, "read", "1", "--out", OUT + "/okladka.docx"],
    ["catalogue", "--project", DB, "path", "{ROW}"],
    ["catalogue", "--project", DB, "--id", "1", "materialize"],
    ["catalogue", "--project", DB, "delete", "4"],
    ["changes", ENTITIES],
    ["choices", ENTITIES, "--base", GML],
    ["clip", ENTITIES, SHEET, "--out", OUT + "/arkusz.json"],
    ["clip", ENTITIES, SHEET],
    ["declutter", "{W}/demo/arkusz.json", SHEET, "--out", OUT + "/rozsuniete.json"],
    ["decorate", ENTITIES],
    ["enrich", ENTITIES, "--out", OUT + "/wzbogacone.json"],
    ["entities", GML, "--out", OUT + "/encje.json"],
    ["entities", GML],
    ["export-diff", ENTITIES, GML, OUT + "/eksport", "zmiany"],
    ["export-full", GML, OUT + "/pelny", "pelny"],
    ["extract", GML],
    ["geometry", ENTITIES],
    ["gml-source", "--project", DB],
    ["gml-source", "--project", DB, "--stamp", GML],
    ["labels", GML],
    ["landuse-refresh", "--project", DB],
    ["legibility", ENTITIES, SHEET, "--out", OUT + "/czytelny.json"],
    ["parcel-mapping", "{W}/wejscie/stary.json", "{W}/wejscie/nowy.json"],
    ["plan", ENTITIES, "--analysis"],
    ["plan", ENTITIES, "--out", OUT + "/plan.json"],
    ["plan", ENTITIES, "--project", DB, "--base", GML, "--answers", "{W}/wejscie/odpowiedzi.json",
     "--settings", OUT + "/ustawienia.json"],
    ["planning", "{W}/wejscie/plan.gml"],
    ["wfs-import", "--source", "{W}/wejscie/zrodlo.json", "--scene-epsg", "2179", "--zones",
     "{W}/wejscie/strefy.json", "--plans", "{W}/wejscie/plany.json", "--out", OUT + "/wfs.json"],
    ["point-mapping", "--project", DB, "--dzialki", "1,2", "--division", "--out", OUT + "/mapowanie.json"],
    ["point-mapping", "--project", DB, "--dzialki", "1,2", "--division"],
    ["point-match", "{W}/wejscie/stary.json", "{W}/wejscie/nowy.json"],
    ["points", "{E}/demo/pomiar.txt"],
    ["project", "init", OUT + "/nowy.sqlite", "--gml", GML, "--folder", OUT + "/nowy_operat"],
    ["project", "init", DB, "--gml", GML],
    ["project", "list", DB],
    ["project", "show", DB, "--id", "1"],
    ["puwg", "--status"],
    ["read", GML],
    ["rule", GML, "--all"],
    ["styles", GML],
    ["validate", "{W}/demo/eksport/demo-EGiB.gml"],
    ["demo", "{E}", OUT + "/demo"],
]

# The document kinds: each kind's own arguments, then its run writing the
# --out file (or the --out-dir folder), and its run saving into the project.
KINDS = {
    "okladka": [],
    "spis-tresci": [],
    "wzde-dzialki": ["--dzialki", "1,2"],
    "wzde-budynek": ["--spec", "{W}/demo/budynek.json"],
    "sprawozdanie": ["--data", "{W}/demo/sprawozdanie.json"],
    "wykaz-gruntowy": ["--id", "2"],
    "wykaz-szczegolow": [],
    # The demo's boundary-point change list, the fourth document it saves.
    "wykaz-egib": ["--wzde", "4"],
    "wzde-budynek-rysunek": ["--change", "{W}/wejscie/budynek_zmiana.json"],
    "wzde-dzialka-rysunek": ["--change", "{W}/wejscie/dzialka_zmiana.json"],
    "wzde-podzial-rysunek": ["--parent", "{W}/wejscie/dzielona.json", "--children", "{W}/wejscie/wynikowe.json"],
    "wzde-punkty": ["--dzialki", "1"],
    "wzde-punkty-multi": ["--dzialki", "1,2", "--division", "--mimo-brakow"],
}
FOLDER_KINDS = {"wykaz-gruntowy", "wzde-punkty-multi"}
for kind, own in KINDS.items():
    base = ["document", kind, "--project", DB, *own, "--data-dokumentu", "10.05.2024"]
    if kind == "wykaz-gruntowy":
        base.remove("--data-dokumentu")
        base.remove("10.05.2024")
    out = ["--out-dir", OUT + "/" + kind] if kind in FOLDER_KINDS else ["--out", OUT + "/" + kind + ".docx"]
    RUNS.append(base + out)
    RUNS.append(base + ["--save"])
    # The default file (or files) in the working folder.
    RUNS.append(base)

OLD_ATTRIBUTES = {"numer_dzialki": "809/1", "identyfikator_dzialki": "061304_5.0012.809/1",
                  "pole_ewidencyjne": "0.2500", "dokladnosc_reprezentacji_pola": "2"}
SQUARE = [[0, 0], [0, 10], [10, 10], [10, 0]]
INPUTS = {
    "tresc.docx": b"PK nowa tresc listy " * 50,
    "uzytkownika.docx": b"PK plik uzytkownika " * 50,
    "zewnetrzny.pdf": b"%PDF mapa zewnetrzna " * 50,
    "budynek_zmiana.json": {
        "status": "modified", "local_id": "B-1_BUD.1", "numer": "", "old_points": SQUARE,
        "new_points": [[0, 0], [0, 12], [10, 12], [10, 0]],
        "old_attributes": {"id_budynku": "061304_5.0012.809/1.1_BUD", "powierzchnia_zabudowy": 100,
                           "liczba_kondygnacji": 1},
        "new_attributes": {"id_budynku": "061304_5.0012.809/1.1_BUD", "powierzchnia_zabudowy": 120,
                           "liczba_kondygnacji": 2}},
    "dzialka_zmiana.json": {"status": "modified", "numer": "809/1", "old_attributes": OLD_ATTRIBUTES,
                            "new_attributes": dict(OLD_ATTRIBUTES, pole_ewidencyjne="0.2400")},
    "dzielona.json": {"status": "deleted", "numer": "809/1", "old_attributes": OLD_ATTRIBUTES,
                      "new_attributes": OLD_ATTRIBUTES, "powierzchnia_nowa": 0},
    "wynikowe.json": [{"status": "new", "numer": n, "powierzchnia_nowa": a,
                       "new_attributes": {"identyfikator_dzialki": "061304_5.0012." + n, "pole_ewidencyjne": str(a)}}
                      for n, a in (("809/3", 0.15), ("809/4", 0.1))],
    "zrodlo.json": {"response_epsg": 2180, "oznaczenie_field": "symbol", "nazwa_field": "nazwa",
                    "rysunek_field": "rys", "gml_link_field": "", "name": "Gmina"},
    "strefy.json": {"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates": [
            [[776530, 427570], [776610, 427570], [776610, 427720], [776530, 427720], [776530, 427570]]]}}]},
    "plany.json": {"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"nazwa": "Plan A", "rys": "http://r/a.png"},
         "geometry": {"type": "Point", "coordinates": [776560, 427600]}}]},
    "plan.gml": b"""<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" gml:id="FC">
  <gml:featureMember><app:StrefaPlanistyczna gml:id="S-1"><app:oznaczenie>1MN</app:oznaczenie>
    <app:geometria><gml:Polygon gml:id="P2" srsName="EPSG:2177"><gml:exterior><gml:LinearRing>
      <gml:posList>5500000 6500000 5500000 6500010 5500010 6500010 5500010 6500000 5500000 6500000</gml:posList>
    </gml:LinearRing></gml:exterior></gml:Polygon></app:geometria></app:StrefaPlanistyczna></gml:featureMember>
</gml:FeatureCollection>
""",
}


def plan_answers(plan, source):
    """An answer to every open question of `plan` (its --json record): the
    recommended value, else the register file `source`, "domyslne", a date,
    "ogolne", "brak" or the first option."""
    answers = {}
    for key, decision in plan["decisions"].items():
        if decision.get("status") != "open":
            continue
        if decision.get("recommended") is not None:
            answers[key] = "zalecane"
        elif key == "gml_zrodlo":
            answers[key] = source
        elif decision.get("kind") == "subset":
            answers[key] = "domyslne"
        elif decision.get("kind") == "date":
            answers[key] = "15.12.2026"
        elif key == "spr_osnowa":
            answers[key] = "ogolne"
        elif decision.get("kind") == "text":
            answers[key] = "brak"
        else:
            answers[key] = decision["options"][0]["value"]
    return answers


def expand(args, work, examples, samples, row):
    return [a.replace("{W}", work).replace("{E}", examples).replace("{S}", samples).replace("{ROW}", str(row))
            for a in args]


def traced_env(extra=None):
    # The leak checker cannot work under a tracer.
    env = dict(os.environ, PROJ_NETWORK="OFF", ASAN_OPTIONS=":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"])))
    env.update(extra or {})
    return env


class Failures:
    """The failures a check finds, each a sentence, gathered so that one run
    names them all."""

    def __init__(self):
        self.found = []

    def check(self, condition, message):
        if not condition:
            self.found.append(message)
        return condition

    def finish(self):
        """Prints each failure and exits 1, or exits 0 when there is none."""
        for failure in self.found:
            print("BLAD: " + failure)
        sys.exit(1 if self.found else 0)


def digest(path):
    """The SHA-256 of the file's bytes."""
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def query_copy(database, scratch, sql, params=()):
    """The rows `sql` reads from a copy of `database` (with its -wal) made
    in the folder `scratch`, so that nothing is written beside it."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    copy = os.path.join(scratch, "baza.sqlite")
    for suffix in ("", "-wal"):
        if os.path.exists(database + suffix):
            shutil.copyfile(database + suffix, copy + suffix)
    connection = sqlite3.connect(copy)
    try:
        return connection.execute(sql, params).fetchall()
    finally:
        connection.close()
        shutil.rmtree(scratch, ignore_errors=True)


def run_on(fixture, args, strace=None):
    """One run of `args` on the fixture from its work folder; under strace
    with the options `strace`."""
    command = fixture.command(args)
    env = traced_env() if strace else dict(os.environ, PROJ_NETWORK="OFF")
    if strace:
        command = ["strace", "-f", "-qq", "-o", os.devnull, *strace, *command]
    return subprocess.run(command, capture_output=True, cwd=fixture.work, env=env, timeout=600)


class Fixture:
    """The fixture made once in `work`, kept as `pristine` beside it, and
    put back before each run (the database names its folders by their
    absolute paths, so it always lives at `work`)."""

    def __init__(self, kalviron, examples, samples, work):
        self.kalviron, self.examples, self.samples = kalviron, examples, samples
        self.work = os.path.abspath(work)
        self.pristine = self.work + "-wzor"
        self.database = os.path.join(self.work, "demo", "projekt.sqlite")
        self.row = None

    def make(self):
        for folder in (self.work, self.pristine):
            shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(self.work, "wejscie"))
        proc = subprocess.run([self.kalviron, "-q", "demo", self.examples, os.path.join(self.work, "demo")],
                              capture_output=True, env=traced_env())
        if proc.returncode != 0:
            raise SystemExit("BLAD: demo (zrodlo danych testu): %s" % proc.stdout.decode()[-600:])
        for name, content in INPUTS.items():
            with open(os.path.join(self.work, "wejscie", name), "wb") as handle:
                handle.write(content if isinstance(content, bytes) else json.dumps(content).encode())
        for source, name in (("zasob.gml", "stary.json"), ("zasob-nowy.gml", "nowy.json")):
            proc = subprocess.run([self.kalviron, "extract", os.path.join(self.examples, "demo", source)],
                                  capture_output=True, check=True)
            with open(os.path.join(self.work, "wejscie", name), "wb") as handle:
                handle.write(proc.stdout)
        # The answers to every question of the plan with the project (plan --settings).
        proc = subprocess.run(self.command(["plan", ENTITIES, "--project", DB, "--base", GML, "--json"]),
                              capture_output=True, env=traced_env())
        answers = plan_answers(json.loads(proc.stdout), os.path.join(self.examples, "demo", "zasob.gml"))
        with open(os.path.join(self.work, "wejscie", "odpowiedzi.json"), "w", encoding="utf-8") as handle:
            json.dump(answers, handle, ensure_ascii=False)
        # A document whose content only its row holds (read and path move it
        # into the project folder).
        with sqlite3.connect(self.database) as connection:
            self.row = connection.execute(
                "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, rozszerzenie, storage_type, "
                "metadane_json, _extra) VALUES (1, 'zewnetrzny', 'W wierszu.pdf', '.pdf', 'blob', '{}', '{}')"
            ).lastrowid
            connection.execute("INSERT INTO operat_dokumenty_tresc (id, dokument_zewnetrzny) VALUES (?, ?)",
                               (self.row, ROW_HELD_CONTENT))
            # The operat's PDF with the order of its documents (catalogue order).
            connection.execute(
                "INSERT INTO operat_dokumenty (projekt_id, typ_dokumentu, nazwa, rozszerzenie, storage_type, "
                "metadane_json, _extra) VALUES (1, 'operat_pdf', 'Operat.pdf', '.pdf', 'blob', ?, '{}')",
                (json.dumps({"kolejnosc_dokumentow": [1, 3, 2]}),))
        connection.close()
        os.makedirs(os.path.join(self.work, "wyniki", "eksport"))
        shutil.copytree(self.work, self.pristine, symlinks=True)

    def restore(self):
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.copytree(self.pristine, self.work, symlinks=True)

    def remove(self):
        for folder in (self.work, self.pristine):
            shutil.rmtree(folder, ignore_errors=True)

    def command(self, args):
        return [self.kalviron, *expand(args, self.work, self.examples, self.samples, self.row)]

    def project_folders(self):
        """The folder of every project of every database under the work
        folder, read from a copy of each so that nothing is written beside it."""
        folders = set()
        for base, _, names in os.walk(self.work):
            for name in names:
                if not name.endswith(".sqlite"):
                    continue
                copy = os.path.join(self.work + "-odczyt", "baza.sqlite")
                shutil.rmtree(os.path.dirname(copy), ignore_errors=True)
                os.makedirs(os.path.dirname(copy))
                for suffix in ("", "-wal", "-journal"):
                    if os.path.exists(os.path.join(base, name) + suffix):
                        shutil.copyfile(os.path.join(base, name) + suffix, copy + suffix)
                connection = sqlite3.connect(copy)
                try:
                    for (folder,) in connection.execute("SELECT folder_path FROM projekty"):
                        if folder:
                            folders.add(os.path.normpath(os.path.join(base, folder)))
                except sqlite3.Error:
                    pass
                finally:
                    connection.close()
                    shutil.rmtree(os.path.dirname(copy), ignore_errors=True)
        return folders
