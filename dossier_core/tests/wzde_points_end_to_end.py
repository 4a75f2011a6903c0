#!/usr/bin/env python3
"""The boundary-point change list end to end on a project seeded by
`kalviron project init` from the EGiB sample, whose new state is a copy of
the sample with one boundary point shared by two parcels moved 0.30 m in x
and in y (its point feature and every ring that passes through it).

Usage: wzde_points_end_to_end.py KALVIRON SAMPLES_DIR WORK_DIR
For each of the two parcels that hold the point: `kalviron point-mapping
--json` gives that point "modified" with `x` and `y` and every other point
"match"; `kalviron document wzde-punkty` with the pairing dialog accepting
every point paired with the point of the same place (the moved one with its
moved self, all as "match") writes one list whose events the generator has
compared again (that point "modified" with `x` and `y`), and whose rows,
cell texts, red runs and sizes python-docx reads back against the printed
metadata, the moved point red in its new x and y only, one row per point of
the parcel's rings as a reading of the file gives them.  Without --pairs the
dialog accepts the automatic matching it proposes: the same pairs, the moved
point red.  An empty pairs file pairs nothing: every base point "deleted",
every new point "new".
LibreOffice converts every list to PDF.  Exit 77 (skipped) without python-docx or soffice.
"""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents_check  # noqa: E402
import wzde_points_check  # noqa: E402

SKIP = 77
SHIFT = Decimal("0.30")
PAIR = r"(?<![\d.])%s(\s+)%s(?![\d.])"


def fail(message):
    print("BŁĄD: " + message)
    sys.exit(1)


def parcel_rings(text):
    """My own reading of the file: the coordinate pairs of the rings of each
    parcel identifier (every version of the parcel together)."""
    rings = {}
    for block in re.findall(r"<egb:EGB_DzialkaEwidencyjna\b.*?</egb:EGB_DzialkaEwidencyjna>", text, re.S):
        ident = re.search(r"<egb:idDzialki>([^<]+)</egb:idDzialki>", block).group(1).strip()
        pairs = rings.setdefault(ident, set())
        for pos_list in re.findall(r"<gml:posList[^>]*>([^<]+)</gml:posList>", block):
            numbers = pos_list.split()
            pairs.update(zip(numbers[0::2], numbers[1::2]))
    return rings


def boundary_points(text):
    points = []
    for block in re.findall(r"<egb:EGB_PunktGraniczny\b.*?</egb:EGB_PunktGraniczny>", text, re.S):
        x, y = re.search(r"<gml:pos>\s*(\S+)\s+(\S+)\s*</gml:pos>", block).groups()
        points.append((x, y))
    return points


def shared_point(text):
    rings = parcel_rings(text)
    for point in boundary_points(text):
        holders = sorted(ident for ident, pairs in rings.items() if point in pairs)
        if len(holders) == 2:
            return point, holders
    fail("w próbce nie ma punktu granicznego wspólnego dla dwóch działek")


def moved_copy(text, point):
    x, y = point
    new_x, new_y = str(Decimal(x) + SHIFT), str(Decimal(y) + SHIFT)
    pattern = re.compile(PAIR % (re.escape(x), re.escape(y)))
    moved, count = pattern.subn(lambda m: new_x + m.group(1) + new_y, text)
    if count < 3:
        fail("punkt %s %s zmieniony tylko %d razy (punkt i dwa obwody)" % (x, y, count))
    return moved, (new_x, new_y)


def run(command, what):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if result.returncode != 0:
        fail("%s: kod %d\n%s" % (what, result.returncode, result.stderr.decode(errors="replace")))
    return result.stdout.decode()


def coordinate_key(point):
    return (str(Decimal(point["x"]).quantize(Decimal("0.01"))), str(Decimal(point["y"]).quantize(Decimal("0.01"))))


def check_mapping(record, original, moved, ident):
    base, new = record["unique_base_points"], record["all_new_points"]
    kinds = {}
    modified = []
    for event in record["wydarzenia"]:
        kinds[event["typ"]] = kinds.get(event["typ"], 0) + 1
        if event["typ"] == "modified":
            modified.append(event)
    if set(kinds) != {"match", "modified"} or len(modified) != 1:
        fail("%s: mapowanie %s, oczekiwano jednego punktu modified i reszty match" % (ident, kinds))
    event = modified[0]
    if event["zmienione_atrybuty"] != ["x", "y"]:
        fail("%s: zmienione atrybuty %s" % (ident, event["zmienione_atrybuty"]))
    if coordinate_key(base[event["idx_baz"]]) != original or coordinate_key(new[event["idx_now"]]) != moved:
        fail("%s: modified dotyczy innego punktu: %s -> %s" % (ident, base[event["idx_baz"]], new[event["idx_now"]]))
    return kinds


def ring(points):
    """The points of a list as the pairing dialog sees them: without a last
    point that closes the ring."""
    if len(points) > 1 and coordinate_key(points[-1]) == coordinate_key(points[0]):
        return points[:-1]
    return points


def pairs_by_place(metadata, original, moved):
    base, new = ring(metadata["punkty_bazowe"]), ring(metadata["punkty_nowe"])
    places = {coordinate_key(point): j for j, point in enumerate(new)}
    events = []
    for i, point in enumerate(base):
        place = coordinate_key(point)
        j = places.get(moved if place == original else place)
        if j is None:
            fail("punkt bazowy %s bez punktu nowego w tym miejscu" % (place,))
        events.append({"typ": "match", "idx_baz": i, "idx_now": j})
    if len(events) != len(new):
        fail("%d punktów bazowych, %d nowych" % (len(events), len(new)))
    return events


def check_moved_row(path, metadata, original, moved, ident):
    import docx
    rows = docx.Document(path).tables[-1].rows[wzde_points_check.HEADING_ROWS:]
    hits = 0
    for row in rows:
        texts = [cell.text for cell in row.cells]
        red = {column for column, cell in enumerate(row.cells)
               for paragraph in cell.paragraphs for run in paragraph.runs
               if run.font.color.type is not None and str(run.font.color.rgb) == "FF0000"}
        if (texts[4], texts[5]) == original:
            hits += 1
            if (texts[12], texts[13]) != moved or red != {12, 13}:
                fail("%s: wiersz przesuniętego punktu %s, czerwone kolumny %s" % (ident, texts, sorted(red)))
        elif red:
            fail("%s: wiersz bez zmian ma czerwone kolumny %s: %s" % (ident, sorted(red), texts))
    if hits != 1:
        fail("%s: przesunięty punkt w %d wierszach" % (ident, hits))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    kalviron, samples, work = sys.argv[1:4]
    missing = documents_check.missing_tools()
    if missing:
        print("POMINIĘTO: brak " + ", ".join(missing) + " na tej maszynie (scripts/install-deps je instaluje)")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(samples, "dane-EGiB.gml"), encoding="utf-8") as handle:
        text = handle.read()
    original, holders = shared_point(text)
    moved_text, moved = moved_copy(text, original)
    base_gml = os.path.join(work, "dane-EGiB.gml")
    new_gml = os.path.join(work, "dane-EGiB-stan-nowy.gml")
    shutil.copyfile(os.path.join(samples, "dane-EGiB.gml"), base_gml)
    with open(new_gml, "w", encoding="utf-8") as handle:
        handle.write(moved_text)
    database = os.path.join(work, "projekt.sqlite")
    printed = run([kalviron, "project", "init", database, "--gml", base_gml, "--stan-nowy", new_gml,
                   "--folder", os.path.join(work, "operat")], "project init")
    project = printed.split()[-1]
    with sqlite3.connect(database) as connection:
        ids = dict(connection.execute("SELECT identyfikator_pelny, id FROM dzialki WHERE projekt_id = ?",
                                      (int(project),)).fetchall())
    original2 = tuple(str(Decimal(v).quantize(Decimal("0.01"))) for v in original)
    moved2 = tuple(str(Decimal(v).quantize(Decimal("0.01"))) for v in moved)
    base_rings, new_rings = parcel_rings(text), parcel_rings(moved_text)
    documents = []
    for ident in holders:
        if ident not in ids:
            fail("działki %s nie ma w projekcie" % ident)
        parcel = str(ids[ident])
        record = json.loads(run([kalviron, "point-mapping", "--project", database, "--id", project,
                                 "--dzialki", parcel, "--json"], "point-mapping " + ident))
        kinds = check_mapping(record, original2, moved2, ident)
        # An empty pairs file pairs nothing.
        no_pairs = os.path.join(work, "bez_par_%s.json" % parcel)
        with open(no_pairs, "w", encoding="utf-8") as handle:
            handle.write("[]")
        unpaired_out = os.path.join(work, "wzde_punkty_%s_bez_par.docx" % parcel)
        unpaired = json.loads(run([kalviron, "document", "wzde-punkty", "--project", database, "--id", project,
                                   "--dzialki", parcel, "--pairs", no_pairs, "--out", unpaired_out, "--json"],
                                  "document wzde-punkty " + ident))
        base_ring, new_ring = ring(unpaired["punkty_bazowe"]), ring(unpaired["punkty_nowe"])
        if [(e["typ"], e.get("idx_baz", e.get("idx_now"))) for e in unpaired["mapowanie_punktow"]] != (
                [("deleted", i) for i in range(len(base_ring))] + [("new", j) for j in range(len(new_ring))]):
            fail("%s: bez par: %s" % (ident, unpaired["mapowanie_punktow"]))
        unpaired_rows, _ = wzde_points_check.check_document(unpaired_out, unpaired)
        # One row per point of the parcel's rings as the two files give them:
        # every base point deleted, every new point new.
        if unpaired_rows != len(base_rings[ident]) + len(new_rings[ident]):
            fail("%s: %d wierszy bez par, pliki dają %d punktów przed i %d po"
                 % (ident, unpaired_rows, len(base_rings[ident]), len(new_rings[ident])))
        pairs = os.path.join(work, "pary_%s.json" % parcel)
        with open(pairs, "w", encoding="utf-8") as handle:
            json.dump(pairs_by_place(unpaired, original2, moved2), handle)
        out = os.path.join(work, "wzde_punkty_%s.docx" % parcel)
        metadata = json.loads(run([kalviron, "document", "wzde-punkty", "--project", database, "--id", project,
                                   "--dzialki", parcel, "--pairs", pairs, "--out", out, "--json"],
                                  "document wzde-punkty --pairs " + ident))
        compared = [(e["typ"], e.get("zmienione_atrybuty")) for e in metadata["mapowanie_punktow"]]
        if sorted(compared, key=str) != sorted([("modified", ["x", "y"])] + [("match", None)] * (len(compared) - 1),
                                               key=str):
            fail("%s: zdarzenia dokumentu po porównaniu: %s" % (ident, compared))
        rows, red = wzde_points_check.check_document(out, metadata)
        if rows != len(base_rings[ident]):
            fail("%s: %d wierszy, obwody działki w pliku mają %d punktów" % (ident, rows, len(base_rings[ident])))
        check_moved_row(out, metadata, original2, moved2, ident)
        # Without --pairs the dialog's stand-in accepts the automatic matching
        # it proposes: the same pairs, the moved point modified.
        proposed_out = os.path.join(work, "wzde_punkty_%s_auto.docx" % parcel)
        proposed = json.loads(run([kalviron, "document", "wzde-punkty", "--project", database, "--id", project,
                                   "--dzialki", parcel, "--out", proposed_out, "--json"], "document wzde-punkty auto " + ident))
        if sorted(proposed["mapowanie_punktow"], key=str) != sorted(metadata["mapowanie_punktow"], key=str):
            fail("%s: dopasowanie automatyczne %s, pary z pliku %s"
                 % (ident, proposed["mapowanie_punktow"], metadata["mapowanie_punktow"]))
        check_moved_row(proposed_out, proposed, original2, moved2, ident)
        print("%s: mapowanie %s; dokument %d wierszy, %d komórek na czerwono" % (ident, kinds, rows, red))
        documents += [unpaired_out, out]
    wzde_points_check.check_pdf(work, documents)
    print("LibreOffice: %d PDF bez błędu, strony poziome A4" % len(documents))
    return 0


if __name__ == "__main__":
    sys.exit(main())
