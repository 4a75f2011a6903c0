#!/usr/bin/env python3
"""The console lines that change what a document shows, or report what the
host did in the user's place, are warnings, which a quiet host (-q) keeps
whatever their words: each is printed through console::warning where the
library prints it.  The lines are named by their fixed texts; each must be
found in the sources, every time in a call of console::warning.

  console_kinds_check.py KALVIRON SOURCE_DIR WORK_DIR
"""
import os
import re
import sys

SOURCE = sys.argv[2]
LINES = [
    # A fallback: the new state's file without contours, the base's taken.
    ("dossier_core/landuse/contours.cpp", "nie zawiera konturow uzytkow gruntowych - uzyto konturow stanu bazowego"),
    ("dossier_core/landuse/contours.cpp", " nie zostal odczytany w calosci"),
    ("dossier_core/landuse/target_area.cpp", "[WZDE DZIALKI] Poprawka odwzorowawcza nieudana: "),
    ("dossier_core/change_lists/parcel_change_list.cpp", "[WZDE] Brak okna klasouzytkow: "),
    ("dossier_core/change_lists/parcel_change_list.cpp", "[WZDE DZIALKI] Brak danych stanu nowego dla dzialek "),
    # A failed clean-up.
    ("dossier_core/store/store_materialise.cpp", "[ZAPIS] Nie usunieto pliku tymczasowego "),
    # A skipped input.
    ("dossier_core/store/store_loading.cpp", "[OPERAT] Pomijam metadane_json dokumentu "),
    ("dossier_core/coordinate_lists/egib_categories_documents.cpp",
     "[WYKAZ EGIB] Brak WZDE punktow - fallback do mapowania projektu"),
    ("host/graphic_annotations/graphic_annotations.cpp", "' nie jest skończoną liczbą - pominięto obrót"),
]
failures = []
for path, text in LINES:
    with open(os.path.join(SOURCE, path), encoding="utf-8") as handle:
        source = handle.read()
    literal = text.replace("\\", "\\\\").replace('"', '\\"')
    places = [m.start() for m in re.finditer(re.escape(literal), source)]
    if not places:
        failures.append("%s: nie znaleziono %r" % (path, text))
    for place in places:
        call = list(re.finditer(r"console::(\w+)\(", source[:place]))
        if not call or call[-1].group(1) != "warning":
            failures.append("%s: %r drukowany przez %s" % (path, text, call[-1].group(0) if call else "nic"))

# The echo of a question box: the answer the script gives (the user's own)
# is progress, its title, text and answer; one given automatically, in the
# user's place, is one warning naming the box and the answer.
with open(os.path.join(SOURCE, "host/review_windows/headless.cpp"), encoding="utf-8") as handle:
    headless = handle.read()
question = headless[headless.index("QuestionResult HeadlessReviewWindows::question("):]
question = question[:question.index("return result;")]
kinds = re.findall(r"console::(\w+)\(", question)
if kinds != ["progress"] * 3 + ["warning"] or "brak pozycji w --answers" not in question:
    failures.append("echo okna pytania: %s" % kinds)

if failures:
    raise SystemExit("\n".join(failures))
print("console_kinds_check: ok")
