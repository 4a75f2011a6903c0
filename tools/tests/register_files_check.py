#!/usr/bin/env python3
"""Register files as every reader takes or refuses them: a file of UTF-8
with one byte of Windows-1250 among its letters is refused by `read`,
`entities`, `export-full`, `extract` and `validate` alike, naming the line,
column and bytes; a file wholly in Windows-1250, capitals that look like
UTF-8 ("PODRÓŻNA") included, is read; a document type declaration is
refused by every reader; a label rotation that is no finite number is left
out of the entity file with a warning naming the feature; a text node past
libxml2's 10 MB reads.

  register_files_check.py KALVIRON SAMPLES_DIR WORK_DIR
"""
import json
import os
import re
import shutil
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

if failures:
    raise SystemExit("\n".join(failures))
print("register_files_check: ok")
