#!/usr/bin/env python3
"""Register files as every reader takes or refuses them: a file of UTF-8
with one byte of Windows-1250 among its letters is refused by `read`,
`entities`, `export-full`, `extract` and `validate` alike, naming the line,
column and bytes; a file wholly in Windows-1250, capitals that look like
UTF-8 ("PODRÓŻNA") included, is read; a document type declaration is
refused by every reader; a label rotation that is no finite number is left
out of the entity file with a warning naming the feature; a text node past
libxml2's 10 MB reads.  Then one table of files made from the samples
(as they are; in Windows-1250 under either declaration; one byte of
Windows-1250 in UTF-8; 40,000 nested elements; a label rotation NaN in each
register namespace; an INF coordinate) through every reader of register
files: the same texts or the same refusal from each, no crash.

  register_files_check.py KALVIRON SAMPLES_DIR WORK_DIR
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

KALVIRON, SAMPLES, WORK = sys.argv[1:4]

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
start(KALVIRON, WORK)


def write(name, data):
    path = os.path.join(WORK, name)
    with open(path, "wb") as handle:
        handle.write(data)
    return path


with open(os.path.join(SAMPLES, "dane-EGiB.gml"), "rb") as handle:
    egib = handle.read()
with open(os.path.join(SAMPLES, "dane-GESUT.gml"), "rb") as handle:
    gesut = handle.read()

# One Windows-1250 byte (ą, B9) in a comment of the GESUT sample, whose
# owners hold Polish letters in UTF-8.
check("próbka GESUT ma polskie litery w UTF-8", b"\xc5\x82" in gesut or b"\xc4\x85" in gesut, True)
end = gesut.rindex(b"</gml:FeatureCollection>")
mixed = write("mieszany.gml", gesut[:end] + b"<!-- W\xb9tek -->\n" + gesut[end:])
line = gesut[:end].count(b"\n") + 1
column = len(gesut[:end]) - gesut[:end].rindex(b"\n") - 1 + len("<!-- W") + 1
refusal = "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xB9 0x74 0x65 0x6B) (plik %s, wiersz %d, kolumna %d)" % (
    mixed, line, column)
os.makedirs(os.path.join(WORK, "eksport"))
for args in (["read", mixed], ["entities", mixed, "--out", os.path.join(WORK, "encje.json")],
             ["export-full", mixed, os.path.join(WORK, "eksport"), "mieszany"], ["validate", mixed],
             ["extract", mixed]):
    proc = run(*args, expect=1)
    check("%s: odmowa z miejscem i bajtami" % args[0], refusal in proc.stderr + proc.stdout, True)
check("entities: nic nie zapisano", os.path.exists(os.path.join(WORK, "encje.json")), False)
check("export-full: nic nie zapisano", [n for n in os.listdir(os.path.join(WORK, "eksport"))
                                        if n.endswith(".gml")], [])

# The same file wholly in Windows-1250, with "PODRÓŻNA" (Ó Ż: D3 AF) in a comment.
text = gesut.decode("utf-8")
cp1250 = write("cp1250.gml", (text[:text.rindex("</gml:FeatureCollection>")] + "<!-- PODRÓŻNA -->\n" +
                              text[text.rindex("</gml:FeatureCollection>"):]).encode("cp1250"))
as_utf8 = run("read", os.path.join(SAMPLES, "dane-GESUT.gml"), "--json").stdout
as_cp1250 = run("read", cp1250, "--json").stdout
check("Windows-1250: te same rekordy", json.loads(as_cp1250) == json.loads(as_utf8) if as_cp1250 else False, True)

# A document type declaration: refused by every reader, extract too.
declared = write("doctype.gml", egib.replace(b"?>", b"?>\n<!DOCTYPE gml:FeatureCollection [<!ENTITY e \"x\">]>", 1))
for args in (["read", declared], ["extract", declared], ["validate", declared]):
    proc = run(*args, expect=1)
    check("%s: DOCTYPE odrzucony" % args[0], "Plik GML zawiera deklaracje typu dokumentu (<!DOCTYPE>)"
          in proc.stderr + proc.stdout, True)

# Label rotations NaN and INF: left out, warned of, the entity file finite.
count = [0]


def spoil(match):
    count[0] += 1
    return match.group(1) + {1: b"NaN", 2: b"INF"}.get(count[0], match.group(2)) + match.group(3)


rotated = write("obrot.gml", re.sub(rb"(<egb:katObrotu>)([^<]*)(</egb:katObrotu>)", spoil, egib))
entities = os.path.join(WORK, "obrot.json")
proc = run("entities", rotated, "--out", entities)
with open(entities, encoding="utf-8") as handle:
    body = handle.read()
check("plik encji bez NaN i Infinity poza tekstami",
      re.search(r"(?<![\"\w])-?(NaN|Infinity)(?![\"\w])", re.sub(r'"(?:[^"\\]|\\.)*"', '""', body)), None)
json.loads(body)  # strict JSON as every entity command reads it
warned = [line for line in proc.stderr.splitlines() if "nie jest skończoną liczbą - pominięto obrót" in line]
check("ostrzeżenia o obrotach", [re.sub(r"obiektu \S+ \S+: ", "obiektu X: ", w) for w in warned],
      ["[ROR IZU] PrezentacjaGraficzna obiektu X: etykieta/katObrotu 'NaN' nie jest skończoną liczbą - pominięto obrót",
       "[ROR IZU] PrezentacjaGraficzna obiektu X: etykieta/katObrotu 'INF' nie jest skończoną liczbą - pominięto obrót"])
run("plan", entities, "--analysis")
# Under -q too: the reader's lines pass through two captures (its parse's and
# the command's) before they are printed, each kept with its kind.
proc = run("-q", "entities", rotated, "--out", entities)
check("-q: ostrzeżenia o obrotach zostają",
      len([line for line in proc.stderr.splitlines() if "nie jest skończoną liczbą - pominięto obrót" in line]), 2)
check("-q: bez postępu", "[ROR IZU] PrezentacjaGraficzna: znaleziono" in proc.stderr, False)

# A text node past 10 MB (a comment of the sample's first feature) reads.
first = egib.index(b"<gml:featureMember>")
long_node = write("dlugi.gml", egib[:first] + b"<gml:featureMember><egb:EGB_Dokument gml:id=\"DLUGI\"><egb:tytul>" +
                  b"x" * 10500000 + b"</egb:tytul></egb:EGB_Dokument></gml:featureMember>\n" + egib[first:])
proc = run("read", long_node)
check("tekst ponad 10 MB: bez błędów", "Błędy: 0\n" in proc.stdout, True)
run("entities", long_node, "--out", os.path.join(WORK, "dlugi.json"))


# One table of register files, made from the samples, through every reader
# of register files: the drawing reader (read, entities, export-full), the
# cadastral reader (extract, project init, the GML source stamp), the
# validator (both forms) and the audits.  A new reader joins READERS.


with open(os.path.join(SAMPLES, "dane-BDOT500.gml"), "rb") as handle:
    bdot = handle.read()
SAMPLE_OF = {"egb": egib, "ges": gesut, "ot": bdot}


def run_any(args):
    return subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK)


projects = [0]


def project_db(name):
    """A new project database (and folder) of its own for each run."""
    projects[0] += 1
    return os.path.join(WORK, "%s-%d.sqlite" % (name, projects[0]))


def stamped(path):
    database = project_db("stempel")
    run("project", "init", database, "--gml", os.path.join(SAMPLES, "dane-EGiB.gml"))
    return run_any(["gml-source", "--project", database, "--stamp", path])


def exported(path):
    out = os.path.join(WORK, "eksport-tabela")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    proc = run_any(["export-full", path, out, "tabela"])
    proc.written = b"".join(open(os.path.join(root, n), "rb").read()
                            for root, _, names in os.walk(out) for n in names if n.endswith(".gml"))
    return proc


READERS = {
    "read": lambda path: run_any(["read", path, "--json"]),
    "entities": lambda path: run_any(["entities", path, "--out", os.path.join(WORK, "tabela.json")]),
    "export-full": exported,
    "extract": lambda path: run_any(["extract", path]),
    "project init": lambda path: run_any(["project", "init", project_db("tabela"), "--gml", path]),
    "gml-source": stamped,
    "validate": lambda path: run_any(["validate", path]),
    "validate --comprehensive": lambda path: run_any(["validate", "--comprehensive", path]),
    "audit": lambda path: run_any(["audit", path]),
}
DATA_READERS = ("read", "entities", "export-full", "extract", "project init", "gml-source")
CADASTRAL = ("extract", "project init", "gml-source")

letters = "P.3218.2022.22 ŁAŚ Zażółć"
lettered = egib.decode("utf-8").replace("<egb:numerOperatuTechnicznego>P.3218.2022.22<",
                                        "<egb:numerOperatuTechnicznego>" + letters + "<", 1)
check("tabela: próbka EGiB ma numer operatu", letters in lettered, True)
first_feature = egib.index(b">", egib.index(b"<", egib.index(b"<gml:featureMember>") + 19)) + 1
pos_list = gesut.index(b">", gesut.index(b"<gml:posList")) + 1
inf_member = gesut.rindex(b"<gml:featureMember>", 0, pos_list)
inf_gml_id = re.search(rb'gml:id="([^"]+)"', gesut[inf_member:pos_list]).group(1).decode()
FILES = {
    "próbka EGiB": egib,
    "próbka GESUT": gesut,
    "próbka BDOT500": bdot,
    "EGiB w UTF-8 z literami": lettered.encode("utf-8"),
    "EGiB w Windows-1250 z deklaracją windows-1250":
        lettered.replace('encoding="UTF-8"', 'encoding="windows-1250"', 1).encode("cp1250"),
    "EGiB w Windows-1250 z deklaracją UTF-8": lettered.encode("cp1250"),
    "EGiB z jednym bajtem Windows-1250": lettered.encode("utf-8").replace(b"\xc5\x81A", b"\xa3A", 1),
    "EGiB z 40000 zagnieżdżonych elementów":
        egib[:first_feature] + b"<egb:x>" * 40000 + b"</egb:x>" * 40000 + egib[first_feature:],
    "GESUT ze współrzędną INF": gesut[:pos_list] + b"INF" + gesut[gesut.index(b" ", pos_list):],
}
for prefix, sample in SAMPLE_OF.items():
    tag = ("<%s:katObrotu>" % prefix).encode()
    label = sample.index(tag, sample.index(b"Etykieta>"))
    FILES["obrót etykiety NaN w przestrzeni " + prefix] = (
        sample[:label] + tag + b"NaN" + sample[sample.index(b"</", label):])

results = {}
for name, data in FILES.items():
    path = write("tabela-%d.gml" % len(results), data)
    results[name] = (path, {reader: call(path) for reader, call in READERS.items()})
    for reader, proc in results[name][1].items():
        said = proc.stdout + proc.stderr
        check("%s / %s: bez awarii" % (name, reader),
              (proc.returncode in (0, 1), "Sanitizer" in said, "std::bad_alloc" in said), (True, False, False))


def said(name, reader):
    proc = results[name][1][reader]
    return proc.stdout + proc.stderr


# The same texts from each reader of data, whatever the encoding.
for name in ("EGiB w Windows-1250 z deklaracją windows-1250", "EGiB w Windows-1250 z deklaracją UTF-8"):
    for reader in DATA_READERS:
        check("%s / %s: kod 0" % (name, reader), results[name][1][reader].returncode, 0)
    check("%s / read: te same rekordy" % name, json.loads(results[name][1]["read"].stdout or "null"),
          json.loads(results["EGiB w UTF-8 z literami"][1]["read"].stdout or "null"))
    for reader in ("read", "extract"):
        check("%s / %s: litery" % (name, reader), letters in results[name][1][reader].stdout, True)
        check("%s / %s: ta sama liczba liter" % (name, reader), results[name][1][reader].stdout.count(letters),
              results["EGiB w UTF-8 z literami"][1][reader].stdout.count(letters))
declared = "EGiB w Windows-1250 z deklaracją windows-1250"
for reader in ("validate", "validate --comprehensive", "audit"):
    check("%s / %s: odczytany" % (declared, reader),
          ("Blad parsowania GML" in said(declared, reader), "Nie można wczytać" in said(declared, reader)),
          (False, False))
# The wrongly declared file is reported by the validator and the audits with
# the place and the bytes; refused by every reader of a file of two encodings.
wrong = "EGiB w Windows-1250 z deklaracją UTF-8"
data = FILES[wrong]
at = data.index(b"\xa3A")
line = data[:at].count(b"\n") + 1
column = at - data[:at].rindex(b"\n")
path = results[wrong][0]
wrongly = "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xA3 0x41 0x8C 0x20) (plik %s, wiersz %d, kolumna %d)" % (
    path, line, column)
for reader in ("validate", "validate --comprehensive", "audit"):
    check("%s / %s: zgłoszony" % (wrong, reader), wrongly in said(wrong, reader), True)
mixed_name = "EGiB z jednym bajtem Windows-1250"
path = results[mixed_name][0]
mixed_refusal = "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xA3 0x41 0xC5 0x9A) (plik %s, wiersz %d, kolumna %d)" % (
    path, line, column)
deep_name = "EGiB z 40000 zagnieżdżonych elementów"
deep_refusal = "Elementy dokumentu XML są zagnieżdżone głębiej niż 256 poziomów, granica parsera (plik %s, wiersz %d)" % (
    results[deep_name][0], egib[:first_feature].count(b"\n") + 1)
for name, refusal in ((mixed_name, mixed_refusal), (deep_name, deep_refusal)):
    for reader in READERS:
        check("%s / %s: odmowa" % (name, reader),
              (results[name][1][reader].returncode, refusal in said(name, reader)), (1, True))
# A rotation that is no finite number: skipped with a warning naming the feature.
for prefix in SAMPLE_OF:
    name = "obrót etykiety NaN w przestrzeni " + prefix
    for reader in ("read", "entities", "export-full"):
        check("%s / %s: ostrzeżenie" % (name, reader),
              len(re.findall(r"PrezentacjaGraficzna obiektu \S+ \S+: etykieta/katObrotu 'NaN' nie jest "
                             r"skończoną liczbą - pominięto obrót", said(name, reader))), 1)
# A coordinate that is not finite: never passed to the geometry library
# (its English never shows), the feature named, never written.
inf_name = "GESUT ze współrzędną INF"
feature_id = inf_gml_id
for reader in READERS:
    check("%s / %s: bez słów biblioteki geometrii" % (inf_name, reader),
          "Invalid Coordinate" in said(inf_name, reader), False)
check("%s / validate --comprehensive: obiekt nazwany" % inf_name,
      "Obiekt %s: Położenie (inf, " % feature_id in said(inf_name, "validate --comprehensive"), True)
check("%s / export-full: odmowa" % inf_name, (results[inf_name][1]["export-full"].returncode,
      "ma współrzędną 'INF', która nie jest skończoną liczbą" in said(inf_name, "export-full")), (1, True))
check("%s / export-full: nic nie zapisano" % inf_name, results[inf_name][1]["export-full"].written, b"")


# Memory that runs out: each reader of the table at several limits of its
# address space, from where it barely starts to what the file needs, either
# succeeds or says that memory ran out (one sentence naming the file), exit 1;
# never a fault of the file, never exit 2.  A sanitized build reserves its
# shadow memory at start and cannot run under such a limit: there the
# libxml2 allocation failures of the unit tests stand in.
import resource  # noqa: E402

with open(KALVIRON, "rb") as handle:
    sanitized = b"__asan_init" in handle.read()
if sanitized:
    print("register_files_check: przebiegi z ograniczoną pamięcią pominięte "
          "(kompilacja z sanitizerem nie działa pod ulimit -v)")
else:
    big = write("pamiec.gml", egib[:first_feature] + b"".join(
        egib[first_feature:egib.rindex(b"</gml:FeatureCollection>")] for _ in range(8)) +
        b"</gml:FeatureCollection>\n")

    def limited(megabytes):
        def apply():
            limit = megabytes << 20
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        return apply

    for reader, args in (("read", ["read", big]), ("entities", ["entities", big, "--out", "pamiec.json"]),
                         ("extract", ["extract", big]), ("validate", ["validate", big]),
                         ("validate --comprehensive", ["validate", "--comprehensive", big]),
                         ("audit", ["audit", big])):
        whole = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK)
        for megabytes in (48, 64, 96, 128, 192, 256, 384, 512, 1024):
            proc = subprocess.run([KALVIRON, *args], capture_output=True, text=True, cwd=WORK,
                                  preexec_fn=limited(megabytes))
            outcome = "wynik" if (proc.returncode, proc.stdout) == (whole.returncode, whole.stdout) else (
                "brak pamięci" if proc.returncode == 1 and re.search(
                    r"brak pamięci przy odczycie pliku %s\b|brak pamięci przy wykonaniu polecenia"
                    % re.escape(big), proc.stdout + proc.stderr) else
                "kod %d: %s" % (proc.returncode, (proc.stdout + proc.stderr)[-300:]))
            check("%s przy %d MB" % (reader, megabytes),
                  "ok" if outcome in ("wynik", "brak pamięci") else outcome, "ok")

if failures:
    raise SystemExit("\n".join(failures))
print("register_files_check: ok")
