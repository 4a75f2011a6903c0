#!/usr/bin/env python3
"""The host's two streams on the demo's project (made from examples/demo as
the demo makes it): standard output of `project init`, `document
wzde-dzialki` and `document wykaz-gruntowy` holds their result lines and
nothing else, the console lines of the deliverables go to standard error;
`--quiet` (`-q`) before the command leaves the console lines out but keeps
the results and every warning ("Ostrzeżenie: ...").  Then `project list`
and `project show` against the rows read here from a copy of the file: the
project database keeps its bytes and gets nothing beside it.

  host_output_check.py KALVIRON SOURCE_DIR WORK_DIR
"""
import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys

KALVIRON, SOURCE, WORK = sys.argv[1:4]
DEMO = os.path.join(SOURCE, "examples", "demo")
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s:\n  jest:       %r\n  oczekiwano: %r" % (what, got, expected))


def run(*args, expect=0):
    proc = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK)
    if proc.returncode != expect:
        raise SystemExit("kalviron %s: kod %d (oczekiwano %d)\n%s\n%s" % (" ".join(args), proc.returncode, expect,
                                                                        proc.stdout, proc.stderr))
    return proc


def console_lines(text):
    """The deliverables' console lines: a bracketed tag or a "---" banner."""
    return [line for line in text.splitlines() if re.match(r"^(\[[A-Z][^\]]*\]|--- )", line.strip())]


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

# project init: the id alone.
db = os.path.join(WORK, "projekt.sqlite")
init = ["project", "init", db, "--gml", os.path.join(DEMO, "zasob.gml"), "--stan-nowy",
        os.path.join(DEMO, "zasob-nowy.gml"), "--przed-podzialem", os.path.join(DEMO, "zasob.gml"),
        "--mapping", "auto", "--txt", os.path.join(DEMO, "pomiar.txt"), "--txt-teren",
        os.path.join(DEMO, "szczegoly.txt"), "--subject", "809/1, 809/2", "--folder", os.path.join(WORK, "operat"),
        "--set", "nazwa_pracy=Podział działki 809/2", "--set", "numer_zgloszenia=GK.6640.1.2024"]
proc = run(*init)
check("project init: wynik", proc.stdout, "1\n")
check("project init: konsola na stderr", console_lines(proc.stderr) != [], True)
# Under -q the warnings alone: the fall-back of a state without contours to
# the parcels' descriptions, none of the progress.
fallbacks = [line for line in console_lines(proc.stderr) if "brak konturów, użyto OPISU DZIAŁKI" in line]
check("project init: ostrzeżenia o opisie działek", fallbacks != [], True)
# Its own database and project folder: a folder holds the projects of one database.
quiet_db = os.path.join(WORK, "cichy.sqlite")
quiet_folder = os.path.join(WORK, "operat-cichy")
proc = run("-q", *[{db: quiet_db, os.path.join(WORK, "operat"): quiet_folder}.get(arg, arg) for arg in init])
check("-q project init: wynik", proc.stdout, "1\n")
check("-q project init: konsola tylko z ostrzeżeniami", console_lines(proc.stderr), fallbacks)

# A field list whose last line is cut: the line left out is said under -q too.
with open(os.path.join(DEMO, "pomiar.txt"), encoding="utf-8") as handle:
    field_lines = handle.read().rstrip("\n").split("\n")
with open(os.path.join(WORK, "uciety.txt"), "w", encoding="utf-8") as handle:
    handle.write("\n".join(field_lines[:-1]) + "\n" + field_lines[-1].rsplit(" ", 1)[0])
for flags in ([], ["-q"]):
    proc = run(*flags, "project", "init", os.path.join(WORK, "uciety-%d.sqlite" % len(flags)), "--gml",
               os.path.join(DEMO, "zasob.gml"), "--txt", os.path.join(WORK, "uciety.txt"))
    check("%s ucięty wykaz: wynik" % flags, proc.stdout, "1\n")
    check("%s ucięty wykaz: pominięty wiersz" % flags,
          [line for line in proc.stderr.splitlines() if "Pominięto wiersz %d" % len(field_lines) in line],
          ["[OSTRZEŻENIE] Pominięto wiersz %d pliku %s: brak pola w kolumnie 3 (wiersz ma 2 pola)"
           % (len(field_lines), os.path.join(WORK, "uciety.txt"))])

# A register file cut short: the reader's trace names the error's kind as
# it reads, not as the compiler mangles it.
with open(os.path.join(DEMO, "zasob.gml"), encoding="utf-8") as handle:
    whole = handle.read()
cut = os.path.join(WORK, "uciety.gml")
with open(cut, "w", encoding="utf-8") as handle:
    handle.write(whole[:len(whole) // 2])
proc = run("project", "init", os.path.join(WORK, "uciety.sqlite"), "--gml", cut, expect=1)
traces = [line for line in proc.stderr.splitlines() if line.startswith("register_reader: ")]
check("ucięty GML: ślad błędu", [line.split(": ")[1] for line in traces], ["XmlSyntaxError"])

# wzde-dzialki: the file written, one path a line.
out = os.path.join(WORK, "wzde.docx")
proc = run("document", "wzde-dzialki", "--project", db, "--dzialki", "1,2", "--out", out)
check("wzde-dzialki: wynik", proc.stdout, out + "\n")
check("wzde-dzialki: plik", os.path.isfile(out), True)
check("wzde-dzialki: konsola na stderr", console_lines(proc.stderr) != [], True)
proc = run("--quiet", "document", "wzde-dzialki", "--project", db, "--dzialki", "1,2", "--out", out)
check("--quiet wzde-dzialki: wynik", proc.stdout, out + "\n")
# The land-use dialogs no ANSWERS.json item reaches are accepted in the user's place: one warning each.
check("--quiet wzde-dzialki: bez konsoli, tylko ostrzeżenia okien klasoużytków",
      [line for line in proc.stderr.splitlines()
       if not re.fullmatch(r"Działka \S+( \([^)]*\))?: okno klasoużytków przyjęte bez zmian \(brak pozycji w "
                           r"--answers\)", line)], [])

# wykaz-gruntowy: one line per workbook, its path as it opens from the
# current folder, nothing else; the label of each group on standard error.
folder = os.path.join(WORK, "wykazy")
proc = run("document", "wykaz-gruntowy", "--project", db, "--out-dir", "wykazy")
lines = proc.stdout.splitlines()
check("wykaz-gruntowy: wiersze wyniku to ścieżki", lines,
      [os.path.join("wykazy", name) for name in sorted(os.listdir(folder))])
check("wykaz-gruntowy: ścieżki otwierają się", [os.path.isfile(os.path.join(WORK, line)) for line in lines],
      [True] * len(lines))
check("wykaz-gruntowy: grupy na stderr",
      [line for line in proc.stderr.splitlines() if line.startswith("kalviron document wykaz-gruntowy: ")],
      ["kalviron document wykaz-gruntowy: wykazy/wykaz_zmian_gruntowych_1.xlsx: dzialka 809/2",
       "kalviron document wykaz-gruntowy: wykazy/wykaz_zmian_gruntowych_2.xlsx: grupa ogólna (działki bez podziału)"])
check("wykaz-gruntowy: konsola [WYKAZ v5] na stderr", any(line.startswith("[WYKAZ v5]")
                                                         for line in proc.stderr.splitlines()), True)
quiet = run("-q", "document", "wykaz-gruntowy", "--project", db, "--out-dir", "wykazy")
check("-q wykaz-gruntowy: wynik", quiet.stdout, proc.stdout)
check("-q wykaz-gruntowy: bez konsoli", console_lines(quiet.stderr), [])

# The line of --save is a result, on standard output, for every kind (with
# -q too); beside --json's document on standard error.
saved_lines = r"(Zapisano dokument ID=([0-9]+) w bazie projektu \(.*\)\n)+"
points_list = None
for kind, args in (("wykaz-szczegolow", []), ("wzde-punkty", ["--dzialki", "1"]), ("wykaz-egib", ["--wzde"]),
                   ("wzde-punkty-multi", ["--dzialki", "1"])):
    proc = run("-q", "document", kind, "--project", db, *args + ([points_list or "0"] if kind == "wykaz-egib" else []),
               "--save")
    saved = re.fullmatch(saved_lines, proc.stdout)
    check("-q %s --save: wynik" % kind, saved is not None, True)
    points_list = saved.group(2) if saved and kind == "wzde-punkty" else points_list
    if kind == "wzde-punkty":
        # The pairing dialog no --pairs file closes: its pairs accepted in the user's place, one
        # warning that -q keeps.
        check("-q wzde-punkty: ostrzeżenie okna parowania",
              len(re.findall(r"^Okno parowania punktów( \(działki [^)]*\))?: pary przyjęte bez zmian \(.+; brak "
                             r"pliku --pairs\)$", proc.stderr, re.M)), 1)
    if kind.startswith("wzde-punkty"):
        proc = run("document", kind, "--project", db, *args, "--save", "--json")
        json.loads(proc.stdout)
        check("%s --save --json: zapis na stderr" % kind,
              any(line.startswith("Zapisano dokument ID=") for line in proc.stderr.splitlines()), True)
proc = run("document", "wzde-punkty-multi", "--project", db, "--dzialki", "1,2", "--out-dir", "multi")
check("wzde-punkty-multi: ścieżki", proc.stdout.splitlines(),
      [os.path.join("multi", name) for name in sorted(os.listdir(os.path.join(WORK, "multi")))])
check("wzde-punkty-multi: działki na stderr",
      len([line for line in proc.stderr.splitlines() if re.match(
          r"^kalviron document wzde-punkty-multi: multi/[^:]+\.docx: działka 809/[12]$", line)]), 2)

# The options the kinds share: a kind that cannot take one refuses it with
# a sentence naming what it takes instead (exit 2), before anything is read.
for args, sentence in (
        (["wykaz-gruntowy", "--data-dokumentu", "01.02.2023"],
         "wykaz-gruntowy nie drukuje daty dokumentu, więc nie przyjmuje --data-dokumentu"),
        (["wykaz-gruntowy", "--out", "a.xlsx"], "wykaz-gruntowy zapisuje kilka plików: podaj folder --out-dir DIR "
                                                "zamiast --out"),
        (["wzde-punkty-multi", "--dzialki", "1", "--out", "a.docx"],
         "wzde-punkty-multi zapisuje kilka plików: podaj folder --out-dir DIR zamiast --out"),
        (["okladka", "--out-dir", "d"], "okladka zapisuje jeden plik: podaj --out FILE zamiast --out-dir"),
        (["wzde-punkty", "--dzialki", "1", "--out-dir", "d"],
         "wzde-punkty zapisuje jeden plik: podaj --out FILE zamiast --out-dir")):
    proc = run("document", args[0], "--project", db, *args[1:], expect=2)
    check("document %s: odmowa" % " ".join(args), proc.stderr, "kalviron document %s: %s\n" % (args[0], sentence))

# A warning stays under --quiet, on standard error: the report of a project
# whose location the territorial register does not know warns of it.
report = os.path.join(WORK, "sprawozdanie.json")
with open(report, "w", encoding="utf-8") as handle:
    json.dump({"typ_pomiaru": "osnowa", "pliki_bazy": ["zasob.gml"], "data_zakonczenia": "2024-05-10"}, handle)
with sqlite3.connect(db) as connection:
    connection.execute("UPDATE projekty SET zgl_jednostka = 'Nieznana', zgl_obreb = 'Nieznany'")
connection.close()
for flags in ([], ["-q"]):
    proc = run(*flags, "document", "sprawozdanie", "--project", db, "--data", report, "--out",
               os.path.join(WORK, "sprawozdanie.docx"))
    check("%s sprawozdanie: wynik" % flags, proc.stdout, os.path.join(WORK, "sprawozdanie.docx") + "\n")
    warnings = [line for line in proc.stderr.splitlines() if line.startswith("Ostrzeżenie: ")]
    check("%s sprawozdanie: ostrzeżenia na stderr" % flags, warnings != [], True)
    if flags:
        check("-q sprawozdanie: tylko ostrzeżenia", [line for line in proc.stderr.splitlines()
                                                     if not line.startswith("Ostrzeżenie: ")], [])

# A completion date of the report data over --data-dokumentu: said which was printed.
proc = run("document", "sprawozdanie", "--project", db, "--data", report, "--data-dokumentu", "01.02.2023",
           "--out", os.path.join(WORK, "sprawozdanie-data.docx"))
check("sprawozdanie: data zakończenia zamiast --data-dokumentu",
      [line for line in proc.stderr.splitlines() if line.startswith("kalviron document sprawozdanie: ")],
      ["kalviron document sprawozdanie: wydrukowano datę 10.05.2024, datę zakończenia prac z pola data_zakonczenia "
       "danych sprawozdania, a nie --data-dokumentu 01.02.2023 (data zakończenia prac ma pierwszeństwo)"])

# project list and project show: the rows as read here, from a copy, so that
# the file itself is opened by kalviron alone.
copy = os.path.join(WORK, "kopia.sqlite")
shutil.copyfile(db, copy)
with sqlite3.connect(copy) as connection:
    projects = connection.execute("SELECT id, nazwa_pracy, numer_zgloszenia FROM projekty ORDER BY id").fetchall()
    parcels = connection.execute("SELECT id, numer_dzialki, identyfikator_pelny, czy_przedmiotowa, powierzchnia, "
                                 "punkty_graniczne_json FROM dzialki WHERE projekt_id = 1 ORDER BY id").fetchall()
    buildings = connection.execute("SELECT id, identyfikator_budynku, dzialki_ids_json, dzialka_id FROM budynki "
                                   "WHERE projekt_id = 1 ORDER BY id").fetchall()
    mapping, folder_path = connection.execute(
        "SELECT mapowanie_dzialek_json, folder_path FROM projekty WHERE id = 1").fetchone()
connection.close()


def digest(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def beside(path):
    return sorted(name for name in os.listdir(os.path.dirname(path))
                  if name.startswith(os.path.basename(path)) and name != os.path.basename(path))


before = digest(db)
check("przed odczytem: nic obok bazy", beside(db), [])
proc = run("project", "list", db, "--json")
check("project list --json", [(p["id"], p["nazwa_pracy"], p["numer_zgloszenia"]) for p in json.loads(proc.stdout)],
      [tuple(row) for row in projects])
proc = run("project", "list", db)
check("project list", proc.stdout.splitlines()[0].split("  ")[:2], [str(projects[0][0]), projects[0][1]])
proc = run("project", "show", db, "--json")
view = json.loads(proc.stdout)
check("show: pola", (view["projekt"]["id"], view["projekt"]["nazwa_pracy"], view["projekt"]["folder_path"]),
      (1, projects[0][1], folder_path))
# The boundary points of each parcel as the register file draws its ring
# (the closing point, which repeats the first, not counted).
with open(os.path.join(DEMO, "zasob.gml"), encoding="utf-8") as handle:
    register = handle.read()
corners = {}
for parcel in re.findall(r"<egb:EGB_DzialkaEwidencyjna .*?</egb:EGB_DzialkaEwidencyjna>", register, re.S):
    ident = re.search(r"<egb:idDzialki>([^<]+)<", parcel).group(1)
    numbers = re.search(r"<gml:posList[^>]*>([^<]+)<", parcel).group(1).split()
    pairs = [tuple(numbers[i:i + 2]) for i in range(0, len(numbers), 2)]
    corners[ident] = len(pairs) - (1 if len(pairs) > 1 and pairs[0] == pairs[-1] else 0)
check("show: działki",
      [(d["id"], d["numer_dzialki"], d["identyfikator_pelny"], d["czy_przedmiotowa"], d["powierzchnia"],
        d["liczba_punktow_granicznych"]) for d in view["dzialki"]],
      [(row[0], row[1], row[2], bool(row[3]), row[4], corners[row[2]]) for row in parcels])
check("show: narożniki z pliku", sorted(corners.values()), [4, 4])
check("show: budynki", [(b["id"], b["identyfikator_budynku"], b["dzialki_ids"]) for b in view["budynki"]],
      [(row[0], row[1], json.loads(row[2]) if row[2] and json.loads(row[2]) else
        ([row[3]] if row[3] is not None else [])) for row in buildings])
check("show: mapowanie działek", view["mapowanie_dzialek"], json.loads(mapping))
check("show: są działki i budynki", (len(view["dzialki"]) > 0, len(view["budynki"]) > 0), (True, True))
proc = run("project", "show", db, "--id", "1")
text = proc.stdout
check("show: tekst", ("Działki (%d)" % len(parcels) in text, "kalviron catalogue" in text,
                      "kalviron gml-source" in text), (True, True, True))
run("project", "show", db, "--id", "99", expect=1)
run("project", "show", db, "--id", "x", expect=2)
run("project", "show", os.path.join(WORK, "brak.sqlite"), expect=1)
check("po odczycie: te same bajty", digest(db), before)
check("po odczycie: nic obok bazy", beside(db), [])

# A file that is no project database is refused and left as it was.
other = os.path.join(WORK, "inny.sqlite")
with sqlite3.connect(other) as connection:
    connection.execute("CREATE TABLE t (x)")
connection.close()
other_before = digest(other)
proc = run("project", "show", other, expect=1)
check("obca baza: komunikat", "nie jest bazą projektu" in proc.stderr, True)
check("obca baza: te same bajty", digest(other), other_before)

if failures:
    raise SystemExit("\n".join(failures))
print("host_output_check: ok")
