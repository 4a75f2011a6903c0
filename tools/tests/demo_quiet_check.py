#!/usr/bin/env python3
"""-q never hides a warning: the demo (every command of the surveyor's job,
each step through its subcommand) run once as it is and once with -q before
it, each into a folder of its own.  Standard output of both is the same
(with the folder's name and the times of saving put back); every line of standard error of the run
without -q that warns or reports an error (its text carries "uwaga",
"ostrzeżenie" or "błąd" in any case, with or without Polish letters, or one
of the warnings' fixed texts that carry no such word) is on standard error
of the run with -q; the run with -q prints no line the run without it does
not, no stage line, no disagreement of an empty contour overlay
("NIEZGODNOSC": the demo's files hold no land-use contour), and fewer
lines (its progress is left out).

  demo_quiet_check.py KALVIRON SOURCE_DIR SCHEMAS_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import unicodedata

KALVIRON, SOURCE, SCHEMAS, WORK = sys.argv[1:5]

# The warnings' fixed texts without one of the words, as the program's
# messages write them.
FIXED = ("[WYKAZ v5] Brak macierzystej ", "[WYKAZ EGIB] Brak kompletu WZDE dla dzialek ",
         "[ODCZYT] Plik nie istnieje: ", "[DOPASOWANIE] BRAK anchor point", "Nie udalo sie",
         "Nie przywrocono", "Kontur niepelny", "przerwane publikowanie zestawu",
         "spoza zapisanego zestawu")


def plain(text):
    """Lower case, without the marks of the Polish letters."""
    text = text.lower().replace("ł", "l")
    return "".join(c for c in unicodedata.normalize("NFKD", text) if not unicodedata.combining(c))


def warns(line):
    return any(mark in line for mark in FIXED) or any(word in plain(line)
                                                       for word in ("uwaga", "ostrzezenie", "blad"))


def demo(flags, name):
    folder = os.path.join(WORK, name)
    proc = subprocess.run([KALVIRON, *flags, "demo", os.path.join(SOURCE, "examples"), folder],
                          capture_output=True, text=True, cwd=WORK,
                          env=dict(os.environ, KALVIRON_XSD_DIR=SCHEMAS))
    if proc.returncode != 0:
        raise SystemExit("kalviron %s demo: kod %d\n%s\n%s" % (" ".join(flags), proc.returncode, proc.stdout,
                                                               proc.stderr))
    # The catalogue's times of saving are the run's own.
    out = re.sub(r"\b[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+", "CZAS", proc.stdout.replace(folder, "OUT"))
    return out, proc.stderr.replace(folder, "OUT").splitlines()


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
loud_out, loud_err = demo([], "glosno")
quiet_out, quiet_err = demo(["-q"], "cicho")
failures = []
if loud_out != quiet_out:
    loud, quiet = loud_out.splitlines(), quiet_out.splitlines()
    differ = [(a, b) for a, b in zip(loud, quiet) if a != b][:5]
    failures.append("standardowe wyjście różne (%d/%d wierszy): %r" % (len(loud), len(quiet), differ))
marked = [line for line in loud_err if warns(line)]
if not marked:
    failures.append("bez -q: żadnego ostrzeżenia na stderr, test niczego nie sprawdza")
missing = [line for line in marked if line not in quiet_err]
if missing:
    failures.append("-q: brak ostrzeżeń:\n  " + "\n  ".join(missing))
loud_lines = set(loud_err)
extra = [line for line in quiet_err if line not in loud_lines]
if extra:
    failures.append("-q: wiersze, których nie ma bez -q:\n  " + "\n  ".join(extra[:20]))
stages = [line for line in quiet_err if re.match(r"^kalviron: .*(\.\.\.|: [0-9]+\.[0-9]{2} s)$", line)]
if stages:
    failures.append("-q: wiersze etapów:\n  " + "\n  ".join(stages[:20]))
if len(quiet_err) >= len(loud_err):
    failures.append("-q: nic nie pominięto (%d wierszy, bez -q %d)" % (len(quiet_err), len(loud_err)))
# The demo's register files hold no land-use contour: an overlay that finds none over a parcel is
# no disagreement of its rows with its area.
false_mismatches = [line for line in quiet_err if "NIEZGODNOSC" in line]
if false_mismatches:
    failures.append("-q: niezgodności pustego nałożenia konturów:\n  " + "\n  ".join(false_mismatches[:5]))
if failures:
    raise SystemExit("\n".join(failures))
print("demo_quiet_check: ok (%d ostrzeżeń)" % len(marked))
