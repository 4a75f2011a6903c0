#!/usr/bin/env python3
"""The parcel change lists made from drawing change records, end to end on
the EGiB sample: a project seeded by `kalviron project init`, the drawing
entities made by `kalviron entities`, and the change records of parcel
061304_5.0012.809/1 built from its entity as the drawing editor hands them
over (its register attributes before, a smaller area and two land uses
after).

Usage: drawing_parcel_end_to_end.py KALVIRON SAMPLES_DIR WORK_DIR
`kalviron document wzde-dzialka-rysunek --json` writes the parcel list and
`wzde-podzial-rysunek` the list of the parcel divided in two (its rows above
the footer row, which stays the table's last); python-docx
reads both back and their table texts are checked against my own reading
of the sample (the parcel's current version: its area, accuracy code and
land uses), the merges of the parcel list against its land-use layout.
LibreOffice converts both to PDF.  Exit 77 (skipped) without python-docx or
soffice.
"""

import json
import os
import re
import shutil
import subprocess
import sys
from decimal import Decimal, ROUND_HALF_EVEN

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents_check  # noqa: E402

SKIP = 77
PARCEL = "061304_5.0012.809/1"
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def fail(message):
    print("BŁĄD: " + message)
    sys.exit(1)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: %r, oczekiwano %r" % (what, got, wanted))


def run(command, what, code=0):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if result.returncode != code:
        fail("%s: kod %d\n%s\n%s" % (what, result.returncode, result.stdout.decode(errors="replace"),
                                     result.stderr.decode(errors="replace")))
    return result.stdout.decode(), result.stderr.decode()


def sample_parcel(text):
    """My own reading of the sample: the current version (no end of version)
    of the parcel: its area text, accuracy code and land uses."""
    for block in re.findall(r"<egb:EGB_DzialkaEwidencyjna\b.*?</egb:EGB_DzialkaEwidencyjna>", text, re.S):
        if re.search(r"<egb:idDzialki>\s*%s\s*</egb:idDzialki>" % re.escape(PARCEL), block) is None:
            continue
        if "<egb:koniecWersjaObiekt>" in block:
            continue
        area = re.search(r"<egb:poleEwidencyjne[^>]*>([^<]+)</egb:poleEwidencyjne>", block).group(1).strip()
        code = re.search(r"<egb:dokladnoscReprezentacjiPola>([^<]+)<", block).group(1).strip()
        uses = []
        for use in re.findall(r"<egb:EGB_Klasouzytek>(.*?)</egb:EGB_Klasouzytek>", block, re.S):
            def field(name):
                found = re.search(r"<egb:%s[^>]*>([^<]*)</egb:%s>" % (name, name), use)
                return found.group(1).strip() if found else ""
            uses.append({"ofu": field("OFU"), "ozu": field("OZU"), "ozk": field("OZK"),
                         "powierzchnia_ha": field("powierzchnia")})
        return area, code, uses
    fail("w próbce nie ma bieżącej wersji działki " + PARCEL)


def parcel_entity(entities):
    """The drawing entity of the parcel: the one whose register attributes
    name it."""
    found = []
    for entity in entities:
        attributes = entity.get("gml_attributes") or {}
        if any(isinstance(value, str) and value.strip() == PARCEL for value in attributes.values()):
            found.append(entity)
    if len(found) != 1:
        fail("encji działki %s: %d" % (PARCEL, len(found)))
    return found[0]


def attribute(attributes, *names):
    for name in names:
        value = attributes.get(name)
        if value not in (None, ""):
            return value
    return None


def area_text(value, places):
    """The area with a decimal comma and `places` decimals, my own rounding."""
    quantum = Decimal(1).scaleb(-places)
    return str(Decimal(str(value)).quantize(quantum, rounding=ROUND_HALF_EVEN)).replace(".", ",")


def label(use):
    if use["ozk"]:
        return "%s-%s%s" % (use["ofu"], use["ozu"], use["ozk"])
    if use["ozu"]:
        return "%s-%s" % (use["ofu"], use["ozu"])
    return use["ofu"]


def cell_text(tc):
    parts = []
    for node in tc.iter():
        if node.tag == W + "t":
            parts.append(node.text or "")
        elif node.tag == W + "br":
            parts.append("\n")
    return "".join(parts)


def merge_state(tc):
    merge = tc.find(W + "tcPr/" + W + "vMerge")
    if merge is None:
        return ""
    return "R" if merge.get(W + "val") == "restart" else "C"


def table_rows(path):
    import docx
    document = docx.Document(path)
    table = document.tables[0]
    rows = []
    for tr in table._tbl.tr_lst:
        tcs = tr.findall(W + "tc")
        rows.append(([cell_text(tc) for tc in tcs], [merge_state(tc) for tc in tcs]))
    texts = [text for paragraph in document.paragraphs for text in [paragraph.text]]
    return rows, texts


def cells(filled):
    out = [""] * 11
    for index, text in filled.items():
        out[index] = text
    return out


def check_parcel_list(path, area, code, old_uses, new_uses, new_area):
    rows, paragraphs = table_rows(path)
    footer = [i for i, (texts, _) in enumerate(rows) if "Sporz" in "".join(texts)]
    if len(footer) != 1:
        fail("lista działki: wiersze stopki %s" % footer)
    places = 4 if code == "1" else 2
    written = rows[footer[0] - 1 - max(len(old_uses), len(new_uses)):footer[0]]
    ident = "809/1\n" + PARCEL
    expected = [cells({2: ident, 3: area_text(area, places), 4: label(old_uses[0]),
                       5: area_text(old_uses[0]["powierzchnia_ha"], places), 6: ident,
                       7: area_text(new_area, places), 8: label(new_uses[0]),
                       9: area_text(new_uses[0]["powierzchnia_ha"], places)})]
    for use in new_uses[1:]:
        expected.append(cells({8: label(use), 9: area_text(use["powierzchnia_ha"], places)}))
    old_sum = sum(Decimal(str(use["powierzchnia_ha"])) for use in old_uses)
    new_sum = sum(Decimal(str(use["powierzchnia_ha"])) for use in new_uses)
    expected.append(cells({4: "SUMA", 5: area_text(old_sum, places), 8: "SUMA", 9: area_text(new_sum, places)}))
    expect("teksty listy działki", [texts for texts, _ in written], expected)
    span = len(new_uses)
    merges = [cells({c: "R" for c in (2, 3, 4, 5, 6, 7)})] + [cells({c: "C" for c in (2, 3, 4, 5, 6, 7)})] * (span - 1)
    expect("scalenia listy działki", [merge for _, merge in written], merges + [[""] * 11])
    left = [text for text in paragraphs + [t for texts, _ in rows for t in texts] if "{" in text]
    if left:
        fail("niewypełnione pola: %s" % left)
    return len(written)


def check_division_list(path, area, code, old_uses, children):
    rows, _ = table_rows(path)
    places = 4 if code == "1" else 2
    expected = [cells({2: "809/1  " + PARCEL, 3: area_text(area, places), 4: label(old_uses[0]),
                       5: area_text(old_uses[0]["powierzchnia_ha"], places)})]
    for number, child_area, uses in children:
        child_places = 4 if len(child_area.split(".")[-1]) > 2 else 2
        expected.append(cells({6: number + "  061304_5.0012." + number, 7: area_text(child_area, child_places),
                               8: label(uses[0]), 9: area_text(uses[0]["powierzchnia_ha"], child_places)}))
    written = [texts for texts, _ in rows[-len(expected) - 1:-1]]
    expect("teksty listy podziału", written, expected)
    footer = [i for i, (texts, _) in enumerate(rows) if "Sporz" in "".join(texts)]
    expect("stopka pod wstawionymi wierszami", footer, [len(rows) - 1])
    return len(written)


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
    sample = os.path.join(samples, "dane-EGiB.gml")
    with open(sample, encoding="utf-8") as handle:
        area, code, old_uses = sample_parcel(handle.read())
    database = os.path.join(work, "projekt.sqlite")
    printed, _ = run([kalviron, "project", "init", database, "--gml", sample, "--folder",
                      os.path.join(work, "operat")], "project init")
    project = printed.split()[-1]
    entities_path = os.path.join(work, "encje.json")
    run([kalviron, "entities", sample, "--out", entities_path], "entities")
    with open(entities_path, encoding="utf-8") as handle:
        entity = parcel_entity(json.load(handle)["entities"])
    attributes = entity["gml_attributes"]
    # The editor hands the parcel's register attributes over as the entity
    # holds them (its number is the full identifier), and its land uses with
    # their areas under "powierzchnia_ha".
    old_attributes = {key: attributes.get(key) for key in
                      ("numer_dzialki", "identyfikator_dzialki", "pole_ewidencyjne", "dokladnosc_reprezentacji_pola")}
    expect("identyfikator z encji", old_attributes["identyfikator_dzialki"], PARCEL)
    if Decimal(str(old_attributes["pole_ewidencyjne"])) != Decimal(area):
        fail("pole z encji %r, plik %s" % (old_attributes["pole_ewidencyjne"], area))
    expect("kod dokładności z encji", str(old_attributes["dokladnosc_reprezentacji_pola"]), code)
    entity_uses = [{"ofu": use.get("ofu"), "ozu": use.get("ozu"), "ozk": use.get("ozk"),
                    "powierzchnia_ha": use.get("powierzchnia")} for use in attributes.get("klasouzytki", [])]
    if [(u["ofu"], u["ozu"], u["ozk"], Decimal(str(u["powierzchnia_ha"]))) for u in entity_uses] != [
            (u["ofu"], u["ozu"], u["ozk"], Decimal(u["powierzchnia_ha"])) for u in old_uses]:
        fail("klasoużytki encji %s, plik %s" % (entity_uses, old_uses))
    old_uses = entity_uses
    new_area = "0.2400"
    new_attributes = dict(old_attributes, pole_ewidencyjne=new_area)
    change = {"status": "modified", "numer": "809/1", "local_id": entity.get("gml_local_id"),
              "old_points": [[p[0], p[1]] for p in entity.get("points", [])],
              "new_points": [{"x": p[0], "y": p[1]} for p in entity.get("points", [])],
              "old_attributes": old_attributes, "new_attributes": new_attributes}
    new_uses = [dict(old_uses[0], powierzchnia_ha="0.2000"),
                {"ofu": "Ps", "ozu": "Ps", "ozk": "IV", "powierzchnia_ha": "0.0400"}]
    files = {}
    for name, content in (("zmiana.json", change), ("ku_stare.json", old_uses), ("ku_nowe.json", new_uses)):
        files[name] = os.path.join(work, name)
        with open(files[name], "w", encoding="utf-8") as handle:
            json.dump(content, handle, ensure_ascii=False)
    parcel_out = os.path.join(work, "wzde_dzialka_809_1.docx")
    stdout, _ = run([kalviron, "document", "wzde-dzialka-rysunek", "--project", database, "--id", project,
                     "--change", files["zmiana.json"], "--landuse-old", files["ku_stare.json"],
                     "--landuse-new", files["ku_nowe.json"], "--out", parcel_out, "--json"],
                    "document wzde-dzialka-rysunek")
    printed = json.loads(stdout)
    expect("plik w JSON", printed["plik"], parcel_out)
    expect("rozmiar w JSON", printed["bajty"], os.path.getsize(parcel_out))
    parcel_rows = check_parcel_list(parcel_out, area, code, old_uses, new_uses, new_area)

    # A malformed record is refused naming its field, the file at --out kept.
    broken = os.path.join(work, "zla_zmiana.json")
    with open(broken, "w", encoding="utf-8") as handle:
        json.dump(dict(change, old_attributes=["nie", "mapa"]), handle)
    before = os.path.getsize(parcel_out)
    _, stderr = run([kalviron, "document", "wzde-dzialka-rysunek", "--project", database, "--id", project,
                     "--change", broken, "--out", parcel_out], "zły rekord", code=1)
    if "old_attributes" not in stderr:
        fail("komunikat złego rekordu nie nazywa pola: " + stderr)
    expect("plik po nieudanym wywołaniu", os.path.getsize(parcel_out), before)

    bad_uses = os.path.join(work, "zle_klasouzytki.json")
    with open(bad_uses, "w", encoding="utf-8") as handle:
        json.dump([new_uses[0], dict(new_uses[1], powierzchnia_ha=[1])], handle)
    _, stderr = run([kalviron, "document", "wzde-dzialka-rysunek", "--project", database, "--id", project,
                     "--change", files["zmiana.json"], "--landuse-new", bad_uses, "--out", parcel_out],
                    "złe klasoużytki", code=1)
    if "klasoużytek [1]: pole \u201epowierzchnia_ha\u201d" not in stderr:
        fail("komunikat złych klasoużytków nie nazywa pola: " + stderr)
    expect("plik po nieudanym wywołaniu", os.path.getsize(parcel_out), before)

    # Bad arguments exit 2 before anything is read.
    for arguments in (["--project", database], ["--project", database, "--change", broken, "--nieznana", "x"],
                      ["--change", broken]):
        run([kalviron, "document", "wzde-dzialka-rysunek"] + arguments, "złe argumenty %s" % arguments, code=2)
    run([kalviron, "document", "wzde-podzial-rysunek", "--project", database, "--parent", broken],
        "podział bez --children", code=2)

    children = [("809/3", "0.1500", [{"ofu": "R", "ozu": "R", "ozk": "VI", "powierzchnia_ha": "0.1500"}]),
                ("809/4", "0.09", [{"ofu": "Ps", "ozu": "Ps", "ozk": "IV", "powierzchnia_ha": "0.09"}])]
    parent_record = {"status": "deleted", "numer": "809/1", "old_attributes": old_attributes,
                     "new_attributes": dict(old_attributes, numer_dzialki="809/1"), "powierzchnia_nowa": 0}
    child_records = [{"status": "new", "numer": number, "powierzchnia_nowa": float(child_area),
                      "new_attributes": {"identyfikator_dzialki": "061304_5.0012." + number,
                                         "pole_ewidencyjne": child_area}}
                     for number, child_area, _ in children]
    for name, content in (("dzielona.json", parent_record), ("wynikowe.json", child_records),
                          ("ku_wynikowe.json", {number: uses for number, _, uses in children})):
        files[name] = os.path.join(work, name)
        with open(files[name], "w", encoding="utf-8") as handle:
            json.dump(content, handle, ensure_ascii=False)
    division_out = os.path.join(work, "wzde_podzial_809_1.docx")
    run([kalviron, "document", "wzde-podzial-rysunek", "--project", database, "--id", project,
         "--parent", files["dzielona.json"], "--children", files["wynikowe.json"],
         "--landuse-parent", files["ku_stare.json"], "--landuse-children", files["ku_wynikowe.json"],
         "--out", division_out], "document wzde-podzial-rysunek")
    division_rows = check_division_list(division_out, area, code, old_uses, children)
    print("%s: lista działki %d wierszy, lista podziału %d wierszy" % (PARCEL, parcel_rows, division_rows))

    pdfs = documents_check.convert_with_libreoffice(work, [parcel_out, division_out])
    for path, data in pdfs.items():
        for width, height in documents_check.page_sizes(data):
            if not (abs(width - 842) < 2 and abs(height - 595) < 2):
                fail("strona %s %.0f x %.0f pt nie jest poziomą A4" % (os.path.basename(path), width, height))
    print("LibreOffice: %d PDF bez błędu, strony poziome A4" % len(pdfs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
