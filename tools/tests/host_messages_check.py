#!/usr/bin/env python3
"""The host's help and messages where the deliverables' own say too little:
the options of every document kind's help as its synopsis names them (no
stray bracket), --save and --out described for what the kind writes; the
refusals that name a window of the application followed by the host's
sentence naming the options that give the data; a project id the database
lacks; -q after the command; a repeated option, the host's own too; an
empty argument, and an empty file or folder of an option; a kind's own
refusals (another command's option, an empty folder, an unknown
argument); a negative --min-overlap, of parcel-mapping too; a planning
file that is not there; the producing program read does not know; the
result line of catalogue read; export-diff's reasons on standard error.

  host_messages_check.py KALVIRON SOURCE_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from command_check import check, failures, run_noted as run, start  # noqa: E402

KALVIRON, SOURCE, WORK = sys.argv[1:4]
DEMO = os.path.join(SOURCE, "examples", "demo")


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
start(KALVIRON, WORK)

# The help of every kind: each option as the synopsis names it, --save and
# --out (--out-dir) described for the file the kind writes, with its default.
kinds = [line.split()[0] for line in run("document", "--help").stdout.split("Rodzaje")[1].split("\nOpcje:")[0]
         .splitlines()[1:]
         if line.startswith("  ") and not line.startswith("      ")]
check("rodzaje", len(kinds) >= 10, True)
for kind in kinds:
    text = run("document", kind, "--help").stdout
    options = text.split("\nOpcje:\n")[1]
    names = re.findall(r"^  (-\S+(?: \S+)?)$", options, re.M)
    check("%s: opcje bez nawiasów" % kind, [n for n in names if re.search(r"[()\[\]]", n)], [])
    described = dict(re.findall(r"^  (--[a-z-]+)[^\n]*\n      ([^\n]*)$", options, re.M))
    several = kind in ("wykaz-gruntowy", "wzde-punkty-multi")
    file_option = "--out-dir" if several else "--out"
    check("%s: --save" % kind, described.get("--save", "").endswith("wtedy tylko z " + file_option), True)
    check("%s: %s z domyślną" % (kind, file_option), "(domyślnie " in described.get(file_option, ""), True)
text = run("document", "wykaz-egib", "--help").stdout
check("wykaz-egib: --categories", "\n  --categories CATS.json\n" in text, True)
# An option the kind refuses for another command's sake: in neither its
# synopsis nor its options.
check("wzde-punkty: bez --previous", "--previous" in run("document", "wzde-punkty", "--help").stdout, False)
check("wzde-punkty: domyślny plik", "(domyślnie wzde_punkty_<ID działki>.docx w bieżącym folderze; z --save tylko "
      "podany)" in run("document", "wzde-punkty", "--help").stdout, True)
project_help = run("project", "--help").stdout
check("project --help: odsyła wyżej", ("zobacz wyżej" in project_help, "zobacz niżej" in project_help),
      (True, False))
check("project --help: opis przed opcjami",
      project_help.index("--przed-podzialem OLD.gml: GML przed podziałem") < project_help.index("\nOpcje:\n"), True)

# A project without detail points, new state or subject parcels: the
# deliverable's sentence, which names a window, then the host's.
bare = os.path.join(WORK, "goly.sqlite")
run("project", "init", bare, "--gml", os.path.join(DEMO, "zasob.gml"))
for args, sentence, hint in (
        (["wykaz-szczegolow"], "Brak wgranych współrzędnych terenowych (TXT)!\n"
                               "Użyj przycisku 'Wgraj współrzędne terenowe (txt)'",
         "Współrzędne terenowe podaje opcja --txt-teren DET.txt polecenia kalviron project init; "
         "wykazowi szczegółów także opcja --points POINTS.json."),
        (["wykaz-gruntowy"], "Brak dzialek przedmiotowych w projekcie!\nDodaj dzialki przedmiotowe w zakladce Operat.",
         "Działki przedmiotowe podaje opcja --subject NR,... polecenia kalviron project init.")):
    proc = run("document", args[0], "--project", bare, *args[1:], expect=1)
    check("%s: zdanie i wskazówka" % args[0], sentence + "\n" + hint in proc.stderr, True)
no_new = os.path.join(WORK, "bez-nowego.sqlite")
run("project", "init", no_new, "--gml", os.path.join(DEMO, "zasob.gml"), "--przed-podzialem",
    os.path.join(DEMO, "zasob.gml"), "--subject", "809/2")
with open(os.path.join(WORK, "pusty-nowy.gml"), "w", encoding="utf-8") as handle:
    handle.write('<?xml version="1.0" encoding="UTF-8"?>\n<gml:FeatureCollection '
                 'xmlns:gml="http://www.opengis.net/gml/3.2"/>\n')
proc = run("document", "wykaz-gruntowy", "--project", no_new, expect=1)
check("wykaz-gruntowy bez stanu nowego",
      "Wczytaj roznicowy GML w zakladce Operat.\nStan nowy podaje opcja --stan-nowy NEW.gml polecenia kalviron "
      "project init." in proc.stderr, True)

# A project id the database lacks: the database named, and project list.
proc = run("document", "okladka", "--project", bare, "--id", "7", "--out", "x.docx", expect=1)
check("brak projektu 7", proc.stderr,
      "Nie znaleziono projektu o ID 7\nW bazie %s nie ma projektu o tym id; jej projekty wypisuje kalviron project "
      "list %s.\n" % (bare, bare))

# -q belongs before the command; an option twice is refused, one the synopsis
# marks repeatable is not; a negative least overlap is refused, 0 is taken.
for args, message in (
        (["document", "okladka", "-q", "--project", bare],
         "kalviron document: -q (--quiet) podaje się przed poleceniem: kalviron -q document ...\n"),
        (["read", os.path.join(DEMO, "zasob.gml"), "--quiet"],
         "kalviron read: -q (--quiet) podaje się przed poleceniem: kalviron -q read ...\n"),
        (["document", "okladka", "--project", bare, "--out", "a.docx", "--out", "b.docx"],
         "kalviron document okladka: opcja --out podana dwa razy (podaj ją raz)\n"),
        (["document", "wzde-punkty", "--project", bare, "--dzialki", "1", "--dzialki", "2"],
         "kalviron document wzde-punkty: opcja --dzialki podana dwa razy (podaj ją raz)\n"),
        (["validate", os.path.join(DEMO, "zasob.gml"), "--json", "--json"],
         "kalviron validate: opcja --json podana dwa razy (podaj ją raz)\n"),
        (["project", "init", os.path.join(WORK, "ujemne.sqlite"), "--gml", os.path.join(DEMO, "zasob.gml"),
          "--stan-nowy", os.path.join(DEMO, "zasob-nowy.gml"), "--mapping", "auto", "--min-overlap", "-0.001"],
         "--min-overlap nie może być ujemne: podaj pole w m2 od 0, a jest: -0.001"),
        # parcel-mapping checks its least overlap as project init does.
        (["parcel-mapping", "--min-overlap", "-5", "stare.json", "nowe.json"],
         "kalviron parcel-mapping: --min-overlap nie może być ujemne: podaj pole w m2 od 0, a jest: -5\n"),
        (["parcel-mapping", "--min-overlap", "nan", "stare.json", "nowe.json"],
         "kalviron parcel-mapping: --min-overlap musi być liczbą (m2), a jest: nan\n"),
        # The host's own options once each, as a command's are.
        (["--threads", "2", "--threads", "3", "read", os.path.join(DEMO, "zasob.gml")],
         "kalviron: opcja --threads podana dwa razy (podaj ją raz)\n"),
        # "--name=value" is no spelling of an option, the host's or a command's.
        (["--threads=2", "read", os.path.join(DEMO, "zasob.gml")],
         "kalviron: zapis --threads=2 nie jest przyjmowany; podaj --threads 2\n"),
        (["entities", os.path.join(DEMO, "zasob.gml"), "--out=a.json"],
         "kalviron entities: zapis --out=a.json nie jest przyjmowany; podaj --out a.json\n"),
        (["entities", os.path.join(DEMO, "zasob.gml"), "--out=a.json", "--out", "b.json"],
         "kalviron entities: zapis --out=a.json nie jest przyjmowany; podaj --out a.json\n"),
        (["document", "okladka", "--project", bare, "--out=a.docx"],
         "zapis --out=a.docx nie jest przyjmowany; podaj --out a.docx\n"),
        # --threads is the host's, before the command; after it, it is the command's argument.
        (["read", os.path.join(DEMO, "zasob.gml"), "--threads", "2"], "--threads"),
        (["-q", "-q", "read", os.path.join(DEMO, "zasob.gml")], "kalviron: opcja -q podana dwa razy (podaj ją raz)\n"),
        (["-q", "--quiet", "read", os.path.join(DEMO, "zasob.gml")],
         "kalviron: opcja --quiet podana dwa razy (podaj ją raz)\n"),
        # An empty value of an option that takes a file or a folder is none.
        (["entities", os.path.join(DEMO, "zasob.gml"), "--out", ""],
         "kalviron entities: po --out podaj ścieżkę pliku\n"),
        (["audit", os.path.join(DEMO, "zasob.gml"), "--base", ""], "kalviron audit: po --base podaj plik bazowy\n"),
        (["validate", os.path.join(DEMO, "zasob.gml"), "--base", ""], "kalviron validate: po --base podaj wartość\n"),
        (["validate", os.path.join(DEMO, "zasob.gml"), "--comprehensive", "--base", ""],
         "kalviron validate: po --base podaj wartość\n"),
        # An option a form does not take is refused in that form.
        (["export-diff", "a.json", "b.gml", "wynik", "demo", "--no-xsd", "--xsd-dir", "/nonexistent"],
         "kalviron export-diff: --no-xsd wyłącza sprawdzenie schematem, więc nie przyjmuje --xsd-dir\n"),
        (["document", "sprawozdanie", "--project", bare, "--check-map", "--out", "x.docx"],
         "--check-map nie tworzy dokumentu (--out)"),
        (["document", "sprawozdanie", "--project", bare, "--check-map", "--json"],
         "--check-map nie tworzy dokumentu (--json)"),
        # A scale is a whole number from 1, refused by the option.
        (["entities", os.path.join(DEMO, "zasob.gml"), "--scale", "0"],
         "kalviron entities: skala musi być liczbą całkowitą dodatnią, podano: 0\n"),
        (["export-full", os.path.join(DEMO, "zasob.gml"), "wynik", "a", "--xsd-dir", ""],
         "kalviron export-full: po --xsd-dir podaj wartość\n"),
        (["geometry", "encje.json", "--extent", ""], "kalviron geometry: po --extent podaj ścieżkę pliku zakresu\n"),
        # A one-file document kind: an empty --out is no default file.
        (["document", "okladka", "--project", bare, "--out", ""], "kalviron document: po --out podaj wartość\n"),
        (["document", "sprawozdanie", "--project", bare, "--data", "dane.json", "--out", ""],
         "kalviron document sprawozdanie: po --out podaj wartość\n"),
        (["document", "wykaz-gruntowy", "--project", ""], "kalviron document wykaz-gruntowy: po --project podaj wartość\n"),
        # A kind's own sentences where its table has them.
        (["document", "wykaz-gruntowy", "--project", bare, "--out-dir", ""],
         "kalviron document wykaz-gruntowy: --out-dir nie może być pusty\n"),
        (["document", "wykaz-gruntowy", "--project", bare, "--bogus"],
         "kalviron document wykaz-gruntowy: nieznany argument --bogus dokumentu wykaz-gruntowy\n"),
        (["document", "wzde-punkty", "--project", bare, "--dzialki", "1", "--previous", "mapowanie.json"],
         "kalviron document wzde-punkty: --previous dotyczy tylko polecenia point-mapping\n"),
        # The parcels of the point-mapping commands, as each takes them.
        (["document", "wzde-punkty", "--project", bare], "kalviron document wzde-punkty: podaj --dzialki ID\n"),
        (["point-mapping", "--project", bare], "kalviron point-mapping: podaj --dzialki ID,...\n"),
        (["document", "wzde-punkty", "--project", bare, "--dzialki", "1, ,2"],
         "kalviron document wzde-punkty: --dzialki: wykaz zmian punktów powstaje dla jednej działki naraz, "
         "podano 2\n"),
        (["document", "wzde-punkty", "--dzialki", "x", "--project", bare],
         "kalviron document wzde-punkty: --dzialki przyjmuje identyfikator działki (liczbę całkowitą), a nie x\n"),
        (["point-mapping", "--project", bare, "--dzialki", "1", "--previous", "mapowanie.json"],
         "kalviron point-mapping: --previous dotyczy tylko mapowania z parami (--pairs)\n"),
        (["document", "wzde-punkty-multi", "--project", bare, "--dzialki", "1", "--mapping", "m.json", "--pairs",
          "p.json"],
         "kalviron document wzde-punkty-multi: --pairs dotyczy tylko mapowania wykonywanego teraz (bez --mapping)\n"),
        (["document", "wykaz-egib", "--project", bare, "--wzde", "-1"],
         "kalviron document wykaz-egib: --wzde wymaga identyfikatora dokumentu (liczby całkowitej), podano '-1'\n"),
        # An empty argument that is no option's value.
        (["demo", ""], "kalviron demo: argument nr 1 jest pusty (\"\"): podaj wartość albo pomiń go\n"),
        (["read", os.path.join(DEMO, "zasob.gml"), ""],
         "kalviron read: argument nr 2 jest pusty (\"\"): podaj wartość albo pomiń go\n"),
        (["document", "okladka", "", "--project", bare],
         "kalviron document okladka: argument nr 2 jest pusty (\"\"): podaj wartość albo pomiń go\n")):
    proc = run(*args, expect=2)
    check(" ".join(args[:2]) + ": odmowa", message in proc.stderr, True)
    check(" ".join(args[:2]) + ": nic nie zapisano", sorted(n for n in os.listdir(WORK) if n.endswith(".docx")
                                                            or n == "ujemne.sqlite"), [])
# --threads above the cores: the cores, with a note (under -q too).
for flags in ([], ["-q"]):
    proc = run(*flags, "--threads", "999999", "read", os.path.join(DEMO, "zasob.gml"))
    check("%s --threads 999999: uwaga" % flags,
          re.search(r"(^|\n)kalviron: --threads 999999: użyto [0-9]+ \(liczba rdzeni\)\n", proc.stderr) is not None,
          True)
run("project", "init", os.path.join(WORK, "zero.sqlite"), "--gml", os.path.join(DEMO, "zasob.gml"), "--stan-nowy",
    os.path.join(DEMO, "zasob-nowy.gml"), "--mapping", "auto", "--min-overlap", "0", "--set", "nazwa_pracy=a",
    "--set", "numer_zgloszenia=b")

# catalogue read: the file written alone on standard output, what it holds
# on standard error.
with open(os.path.join(WORK, "notatka.txt"), "w", encoding="utf-8") as handle:
    handle.write("notatka\n")
run("catalogue", "--project", bare, "save", "inne", "notatka", os.path.join(WORK, "notatka.txt"))
os.makedirs(os.path.join(WORK, "sub"))
for flags in ([], ["-q"]):
    proc = run(*flags, "catalogue", "--project", bare, "read", "1", "--out", "sub/r.docx")
    check("%s catalogue read: wynik" % flags, proc.stdout, "sub/r.docx\n")
    check("%s catalogue read: opis na stderr" % flags,
          "kalviron catalogue: sub/r.docx (.docx, inne, 8 B)\n" in proc.stderr, True)

# export-diff: why it failed goes to standard error.
entities = os.path.join(WORK, "encje.json")
run("entities", os.path.join(DEMO, "zasob.gml"), "--out", entities)
with open(entities, encoding="utf-8") as handle:
    document = json.load(handle)
fence = next(e for e in document["entities"] if e.get("layer") == "OTOO" and e.get("gml_local_id"))
fence["gml_status"] = "modified"
fence["points"][0][0] += 0.5
with open(entities, "w", encoding="utf-8") as handle:
    json.dump(document, handle)
proc = run("export-diff", entities, os.path.join(DEMO, "zasob.gml"), os.path.join(WORK, "brak", "folder"), "demo",
           "--no-xsd", expect=1)
reason = "Folder eksportu nie istnieje: %s" % os.path.join(WORK, "brak", "folder")
check("export-diff: powód na stderr", "bledy: " + reason in proc.stderr, True)
check("export-diff: powodu nie ma na stdout", reason in proc.stdout, False)

# The build tree's host finds the examples of the source tree it was built
# from, from any folder: validate's control templates, the demo's data (its
# default output folder, held by something else, stops it right after).
proc = run("validate", os.path.join(DEMO, "zasob.gml"))
check("validate: szablon z przykładów drzewa źródeł", "Szablon: EGIB 1.0 (EGIB_1.0.json" in proc.stdout, True)
os.makedirs(os.path.join(WORK, "tmp", "kalviron-demo"))
with open(os.path.join(WORK, "tmp", "kalviron-demo", "cudzy.txt"), "w", encoding="utf-8") as handle:
    handle.write("x")
proc = subprocess.run([KALVIRON, "demo"], capture_output=True, text=True, cwd=WORK,
                      env=dict(os.environ, TMPDIR=os.path.join(WORK, "tmp")))
check("demo: przykłady drzewa źródeł", (proc.returncode, "brak danych przykładowych" in proc.stderr,
                                       "nie jest pusty i nie jest folderem dema" in proc.stderr), (1, False, True))

# A planning file that is not there; the program read does not know.
proc = run("planning", os.path.join(WORK, "brak.gml"), expect=1)
check("planning bez pliku", proc.stderr, "kalviron planning: nie ma pliku %s\n" % os.path.join(WORK, "brak.gml"))
proc = run("read", os.path.join(DEMO, "zasob.gml"))
check("read: program", [line for line in proc.stdout.splitlines() if line.startswith("Program: ")],
      ["Program: nieznany "])

# A KALVIRON_XSD_DIR whose folder holds no schemas is refused naming the
# setting and the folder (exit 1), never told as a schema file nobody named;
# without the schema check it is not read.
stale = os.path.join(WORK, "brak-schematow")
for setting, args, code in ((stale, ["validate", os.path.join(DEMO, "zasob.gml")], 1),
                            (stale, ["export-full", os.path.join(DEMO, "zasob.gml"), os.path.join(WORK, "eksport"),
                                     "demo"], 1),
                            (stale, ["validate", os.path.join(DEMO, "zasob.gml"), "--no-xsd"], 0)):
    proc = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK,
                          env=dict(os.environ, KALVIRON_XSD_DIR=setting))
    what = "KALVIRON_XSD_DIR nieaktualne: %s" % " ".join(args[:1] + args[2:])
    if code == 1:
        check(what + ": kod", proc.returncode, 1)
        check(what + ": odmowa", "kalviron %s: ustawienie KALVIRON_XSD_DIR wskazuje folder %s, w którym nie ma "
              "schematów rejestrów" % (args[0], stale) in proc.stderr, True)
        check(what + ": bez ścieżki xsd/", "xsd/EGIB" in proc.stderr, False)
    else:
        check(what + ": bez odmowy", "KALVIRON_XSD_DIR" in proc.stderr, False)
check("eksport nie powstał", os.path.exists(os.path.join(WORK, "eksport")), False)
# A folder "szablony" here without control templates is not taken for them.
os.makedirs(os.path.join(WORK, "szablony"), exist_ok=True)
with open(os.path.join(WORK, "szablony", "okladka.docx"), "w") as handle:
    handle.write("x")
plain = subprocess.run([KALVIRON, "validate", os.path.join(DEMO, "zasob.gml"), "--no-xsd"], capture_output=True,
                       text=True, cwd=SOURCE)
shadowed = subprocess.run([KALVIRON, "validate", os.path.join(DEMO, "zasob.gml"), "--no-xsd"], capture_output=True,
                          text=True, cwd=WORK)
check("szablony bez szablonów kontroli: wynik jak bez nich", (shadowed.returncode, shadowed.stdout),
      (plain.returncode, plain.stdout))

if failures:
    raise SystemExit("\n".join(failures))
print("host_messages_check: ok")
