"""What the Python checks of the command-line host share: a failure list
that check() adds to when two values differ, run(), which runs kalviron
in the work folder and stops the check on an unexpected exit status (or,
with run_noted(), adds it to the failures and goes on), and write_json()
and write_text(), which write an input file into the work folder; the
namespaces the read-back of register files names, its readers of features
and the options of the register schemas."""
import json
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET

GML = "{http://www.opengis.net/gml/3.2}"
EGB = "{ewidencjaGruntowIBudynkow:1.0}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"

failures = []
_host = {}


def start(kalviron, work):
    """The host and the work folder of run()."""
    _host["kalviron"] = kalviron
    _host["work"] = work


def start_afresh(kalviron, work):
    """start() in the folder `work`, emptied first (made where missing)."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    start(kalviron, work)


def schema_args(schemas):
    """The options that name the register schemas of the folder `schemas`."""
    return ["--xsd-dir", os.path.join(schemas, "registers"),
            "--catalog", os.path.join(schemas, "ogc", "catalog.xml")]


def write_json(name, value):
    """`value` as the JSON file `name` of the work folder; its path."""
    path = os.path.join(_host["work"], name)
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(value, handle, ensure_ascii=False)
    return path


def write_text(name, text):
    """`text` as the UTF-8 file `name` of the work folder; its path."""
    path = os.path.join(_host["work"], name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    return path


def local(element):
    """The local name of an element read with ElementTree."""
    return element.tag.split("}")[1]


def first(element, name):
    """The first element of that local name in ELEMENT (itself included), or None."""
    return next((c for c in element.iter() if local(c) == name), None)


def features_of(path):
    """The features of a register file: the children of its featureMember elements."""
    root = ET.parse(path).getroot()
    return [f for member in root if member.tag.endswith("featureMember") for f in member]


def check(what, got, expected):
    if got != expected:
        failures.append("%s: %r, oczekiwano %r" % (what, got, expected))


def _run(args, expect, fatal):
    proc = subprocess.run([_host["kalviron"], *args], capture_output=True, text=True, cwd=_host["work"])
    if proc.returncode != expect:
        message = "kalviron %s: kod %d (oczekiwano %d)\n%s%s" % (" ".join(args), proc.returncode, expect,
                                                               proc.stdout, proc.stderr)
        if fatal:
            raise SystemExit(message)
        failures.append(message)
    return proc


def run(*args, expect=0):
    return _run(args, expect, fatal=True)


def run_noted(*args, expect=0):
    return _run(args, expect, fatal=False)
