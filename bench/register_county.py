#!/usr/bin/env python3
# Usage: bench/register_county.py gml [--unique-numbers] <MB> <out.gml> [samples dir] | edit <entities.json> <changed.json>
#
# County-scale register file for the export benchmarks, made of shifted copies
# of the three sample files (dane-EGiB.gml, dane-GESUT.gml, dane-BDOT500.gml,
# default folder tests/data/samples of the project):
#
#   gml   writes copies of the three samples, one after another, into one
#         collection until the file holds at least <MB> megabytes.  The first
#         copy is the samples as they are; in every further copy each
#         identifier (the digits of every gml:id, lokalnyId and reference,
#         the feature ids of all three files alike, so references between
#         them stay whole) is replaced by one of its own, the same for every
#         occurrence in that copy, the precinct of the parcel, building,
#         point and contour numbers is the copy's own, the geometry ids are
#         numbered through the file, and every coordinate is shifted by the
#         copy's place on a grid of 1 km cells (copies never overlap).  The
#         elevation points stay linked to their conduits and devices as in
#         the samples, so the file has the samples' density of those links.
#         With --unique-numbers the parcel numbers of every further copy
#         are its own too (the number before any "/" raised by 10000 times
#         the copy's number: 809/1 of copy 3 is 30809/1), so that a number
#         names one parcel of the county, as in a real register.
#   edit  takes the drawing entities `kalviron entities` made of such a file
#         and moves every hundredth building, fence and water-pipe outline
#         (each of the three counted on its own, current register objects
#         only) by 0.3 m east, marking it modified: the edit the
#         differential export benchmark exports.  It reads and writes one
#         entity at a time (the text json.dump writes of the whole document),
#         so a gigabyte county's entities fit in memory.
#
# The content is deterministic, so runs can be compared byte for byte.
import hashlib
import json
import os
import re
import sys
from decimal import Decimal

SAMPLES = ("dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml")
CELL_M = 1000  # grid cell of one copy; the samples span about 400 m by 620 m
COLUMNS = 10

UUID = re.compile(r"(?<![0-9A-Za-z-])[0-9]{8}-[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{12}(?![0-9A-Za-z-])")
GEOMETRY_ID = re.compile(r'gml:id="ID-[0-9]+"')
NAMED_ID = re.compile(r'(gml:id|xlink:href)="(#?[^"]*)"')
PRECINCT = re.compile(r"(?<=061304_5\.)0012(?=\.)")
COORDINATES = re.compile(r"(<gml:(?:pos|posList)\b[^>]*>)([^<]*)(</gml:(?:pos|posList)>)")
COLLECTION_START = re.compile(r"<gml:FeatureCollection\b[^>]*>")
COLLECTION_END = "</gml:FeatureCollection>"
PARCEL_NUMBER = re.compile(r"(<egb:idDzialki>[0-9]{6}_[0-9]\.[0-9]{4}\.)([0-9]+)")


def split_sample(text, name):
    start = COLLECTION_START.search(text)
    end = text.rfind(COLLECTION_END)
    if not start or end < start.end():
        sys.exit(f"{name}: no gml:FeatureCollection")
    return text[: start.end()], text[start.end() : end]


def new_uuid(uuid, copy):
    digits = str(int(hashlib.sha1(f"{copy}:{uuid}".encode()).hexdigest(), 16) % 10**32).zfill(32)
    return f"{digits[:8]}-{digits[8:12]}-{digits[12:16]}-{digits[16:20]}-{digits[20:]}"


def shift_list(text, dx, dy):
    parts = re.split(r"(\s+)", text)
    out = []
    axis = 0
    for part in parts:
        if not part or part.isspace():
            out.append(part)
            continue
        value = Decimal(part) + (dx if axis == 0 else dy)
        out.append(str(value))
        axis ^= 1
    return "".join(out)


class Copier:
    def __init__(self, unique_numbers=False):
        self.next_geometry = 2  # ID-1 is the collection
        self.seen = set()
        self.unique_numbers = unique_numbers

    def copy(self, body, copy):
        if copy > 0:
            mapping = {}

            def uuid(m):
                old = m.group(0)
                if old not in mapping:
                    mapping[old] = new_uuid(old, copy)
                return mapping[old]

            body = UUID.sub(uuid, body)
            body = PRECINCT.sub(f"{12 + copy:04d}", body)
            if self.unique_numbers:
                body = PARCEL_NUMBER.sub(lambda m: m.group(1) + str(int(m.group(2)) + 10000 * copy), body)
            # Other named ids (of presentations) and references to them take the copy's number.
            body = NAMED_ID.sub(lambda m: m.group(0) if UUID.search(m.group(2)) or m.group(2).startswith("ID-")
                                else f'{m.group(1)}="{m.group(2)}_{copy}"', body)
            dx = Decimal((copy // COLUMNS) * CELL_M)
            dy = Decimal((copy % COLUMNS) * CELL_M)
            body = COORDINATES.sub(lambda m: m.group(1) + shift_list(m.group(2), dx, dy) + m.group(3), body)

        def geometry(_):
            self.next_geometry += 1
            return f'gml:id="ID-{self.next_geometry - 1}"'

        return GEOMETRY_ID.sub(geometry, body)


def write_gml(size_mb, out_path, samples_dir, unique_numbers=False):
    headers, bodies = [], []
    for name in SAMPLES:
        with open(os.path.join(samples_dir, name), encoding="utf-8") as f:
            header, body = split_sample(f.read(), name)
        headers.append(header)
        bodies.append(body)
    target = int(float(size_mb) * 1048576)
    copier = Copier(unique_numbers)
    tmp = out_path + ".part"
    written = 0
    copies = 0
    with open(tmp, "w", encoding="utf-8", newline="") as out:
        out.write(headers[0])
        written += len(headers[0].encode())
        while written < target:
            for body in bodies:
                text = copier.copy(body, copies)
                out.write(text)
                written += len(text.encode())
            copies += 1
        out.write(COLLECTION_END + "\n")
    os.replace(tmp, out_path)
    print(f"{out_path}: {copies} copies, {written // 1048576} MB")


# The drawing import's codes of the three kinds of outline the edit moves.
OUTLINE_KINDS = {
    "EGBU": "building",
    "OTOG": "fence", "OTOO": "fence", "OTOB": "fence", "OTOF": "fence",
    "SUWO": "water pipe", "SUWP": "water pipe",
}


def entity_stream(f, chunk=1 << 22):
    """The document's fields before its entity list, then its entities one by
    one: a county's entity file is several times the memory of its text once
    parsed whole."""
    decoder = json.JSONDecoder()
    buf = f.read(chunk)
    while '"entities"' not in buf:
        more = f.read(chunk)
        if not more:
            raise ValueError("no entity list")
        buf += more
    key = buf.index('"entities"')
    head = json.loads(buf[:key] + '"entities": []}')
    pos = buf.index("[", key) + 1

    def entities():
        nonlocal buf, pos
        while True:
            while True:
                while pos < len(buf) and buf[pos] in " \t\r\n,":
                    pos += 1
                if pos < len(buf):
                    break
                buf, pos = f.read(chunk), 0
                if not buf:
                    raise ValueError("entity list not closed")
            if buf[pos] == "]":
                return
            while True:
                try:
                    ent, end = decoder.raw_decode(buf, pos)
                    break
                except json.JSONDecodeError:
                    more = f.read(chunk)
                    if not more:
                        raise
                    buf = buf[pos:] + more
                    pos = 0
            yield ent
            pos = end

    return head, entities()


def edit(entities_path, changed_path):
    counters = {}
    moved = 0
    with open(entities_path, encoding="utf-8") as f, \
            open(changed_path + ".part", "w", encoding="utf-8") as out:
        head, entities = entity_stream(f)
        # json.dump's own text of the whole document, written an entity at a time.
        out.write(json.dumps(head)[:-len("[]}")] + "[")
        first = True
        for ent in entities:
            kind = outline_kind(ent)
            if kind is not None:
                n = counters.get(kind, 0)
                counters[kind] = n + 1
                if n % 100 == 0:
                    ent["points"] = [[p[0], p[1] + 0.3] + list(p[2:]) for p in ent["points"]]
                    ent["gml_status"] = "modified"
                    moved += 1
            out.write(("" if first else ", ") + json.dumps(ent))
            first = False
        out.write("]}")
    os.replace(changed_path + ".part", changed_path)
    print(f"{changed_path}: {moved} outlines moved ({', '.join(f'{k} {v}' for k, v in sorted(counters.items()))})")


def outline_kind(ent):
    if ent.get("gml_status") != "from_gml" or ent.get("is_decoration"):
        return None
    if ent.get("entity_type") in ("TEXT", "MTEXT") or len(ent.get("points") or []) < 2:
        return None
    if not ent.get("gml_local_id"):
        return None
    return OUTLINE_KINDS.get(ent.get("gml_code") or "")


def main(argv):
    unique_numbers = len(argv) > 2 and argv[1] == "gml" and argv[2] == "--unique-numbers"
    if unique_numbers:
        argv = argv[:2] + argv[3:]
    if len(argv) >= 4 and argv[1] == "gml":
        samples = argv[4] if len(argv) > 4 else os.path.join(os.path.dirname(__file__), "..", "tests", "data", "samples")
        write_gml(argv[2], argv[3], samples, unique_numbers)
    elif len(argv) == 4 and argv[1] == "edit":
        edit(argv[2], argv[3])
    else:
        sys.exit("usage: register_county.py gml [--unique-numbers] <MB> <out.gml> [samples dir] | edit <entities.json> <changed.json>")


if __name__ == "__main__":
    main(sys.argv)
