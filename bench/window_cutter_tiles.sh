#!/usr/bin/env bash
# Growth of the sheet commands over tiled drawings: the drawing import
# (`kalviron entities`) of the three samples makes one sheet of 1,480
# entities; the sheet is laid out in a square of 1, 4, 16 and 64 copies
# (every coordinate shifted so that copies do not overlap, every local
# identifier and every reference to it given the copy's suffix, decoration
# links moved to the copy's entities), with one land-use contour over the
# whole drawing and one label of it on a road line of every copy.  `kalviron declutter`,
# `kalviron clip --pipeline` and `kalviron legibility` run on each drawing
# against an extent 60 m inside its box, and their CPU time (user and
# system) is compared.
#
# Check, for each command, with n the entity count and T the CPU time at a
# number of copies: every step of four times the copies (1 to 4, 4 to 16,
# 16 to 64) takes at most 4 * 1.5 * log(n_after) / log(n_before) times the
# time of the step's start, and the time per copy at 64 is at most
# 1.5 * log(n_64) / log(n_1) times the time per copy at 1: no worse than
# n log n with a factor of 1.5 for what else a run does.  It fails (exit 1)
# when one does not hold.
#
#   bench/window_cutter_tiles.sh [largest copy count: 1, 4, 16 or 64 (default)]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it); the
# drawings go to a scratch folder under TMPDIR, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

largest="${1:-64}"
case "$largest" in
1 | 4 | 16 | 64) ;;
*)
    echo "uzycie: bench/window_cutter_tiles.sh [1|4|16|64]" >&2
    exit 2
    ;;
esac
bench_work_dir kal-bench-tiles
# KEEP_WORK=1 keeps the drawings and the outputs (the folder is printed).
if [ -n "${KEEP_WORK:-}" ]; then
    trap - EXIT
    echo "$work_dir"
fi

bench_build kalviron
kalviron="$build_dir/tools/kalviron"

for sample in EGiB GESUT BDOT500; do
    "$kalviron" entities "$samples_dir/dane-$sample.gml" --out "$work_dir/$sample.json" >/dev/null
done

copies_list=()
for copies in 1 4 16 64; do
    [ "$copies" -le "$largest" ] && copies_list+=("$copies")
done

python3 - "$work_dir" "${copies_list[@]}" <<'PY'
import json, math, re, sys

work_dir = sys.argv[1]
sheet = []
for sample in ("EGiB", "GESUT", "BDOT500"):
    with open(f"{work_dir}/{sample}.json", encoding="utf-8") as f:
        entities = json.load(f)["entities"]
    base = len(sheet)
    for e in entities:
        if e.get("decoration_of") is not None:
            e["decoration_of"] += base
    sheet.extend(entities)

# The samples' coordinates: eastings about 8.43e6, northings about 5.72e6,
# so a pair is told apart by its size in either order ([x, y] points,
# [y, x] label positions).
def is_pair(v):
    return (len(v) == 2 and all(isinstance(a, (int, float)) and not isinstance(a, bool) for a in v)
            and all(abs(a) > 1e6 for a in v))

def shift(v, dx, dy):
    if isinstance(v, dict):
        return {k: shift(x, dx, dy) for k, x in v.items()}
    if isinstance(v, list):
        if is_pair(v):
            return [a + (dx if a > 7e6 else dy) for a in v]
        return [shift(x, dx, dy) for x in v]
    return v

def points_of(v):
    if isinstance(v, dict):
        for x in v.values():
            yield from points_of(x)
    elif isinstance(v, list):
        if is_pair(v):
            yield (v[0], v[1]) if v[0] > 7e6 else (v[1], v[0])
        else:
            for x in v:
                yield from points_of(x)

xs, ys = zip(*[p for e in sheet for p in points_of(e["points"])])
width = max(xs) - min(xs) + 50.0
height = max(ys) - min(ys) + 50.0
ids = sorted({e["gml_local_id"] for e in sheet if e["gml_local_id"]}, key=len, reverse=True)
id_pattern = re.compile("|".join(re.escape(i) for i in ids))
template = json.dumps(sheet)

contour_template = next(e for e in sheet if e["gml_code"] == "EGUG" and e["entity_type"] == "LWPOLYLINE")
label_template = next(e for e in sheet if e["gml_code"] == "EGUG" and e["entity_type"] == "TEXT")
line_template = next(e for e in sheet if e["gml_code"] == "OTKR" and e["entity_type"] == "LWPOLYLINE")
contour_id = "00000000-0000-0000-0000-000000000001"

for copies in map(int, sys.argv[2:]):
    side = math.isqrt(copies)
    entities = []
    for row in range(side):
        for column in range(side):
            k = row * side + column
            text = id_pattern.sub(lambda m: f"{m.group(0)}-{k:02d}", template) if k else template
            part = shift(json.loads(text), column * width, row * height)
            base = len(entities)
            for e in part:
                if e.get("decoration_of") is not None:
                    e["decoration_of"] += base
            entities.extend(part)
    x0, y0 = min(xs) - 10.0, min(ys) - 10.0
    x1, y1 = x0 + side * width, y0 + side * height
    # The contour and its label (which names its parent) under an identifier
    # of their own.
    own_id = lambda e: json.loads(json.dumps(e).replace(contour_template["gml_local_id"], contour_id))
    contour = own_id(contour_template)
    contour["points"] = [[x0, y0], [x1, y0], [x1, y1], [x0, y1]]
    contour["gml_original_points"] = [list(p) for p in contour["points"]]
    for key in ("gml_attributes", "gml_original_attributes"):
        if isinstance(contour.get(key), dict):
            contour[key].pop("_source_feature_xml", None)
            contour[key].pop("_gml_surface_parts", None)
            contour[key].pop("label_position", None)
    entities.append(contour)
    # One label of the contour on a road line of every copy, so that each
    # meets the linework and is searched a place inside the whole contour.
    lx, ly = line_template["points"][0]
    for row in range(side):
        for column in range(side):
            label = own_id(label_template)
            label["points"] = [[lx + column * width, ly + row * height]]
            entities.append(label)
    with open(f"{work_dir}/tiles-{copies}.json", "w", encoding="utf-8") as f:
        json.dump({"format": "kalviron-entities", "version": 1, "entities": entities}, f)
    extent = {"entity_type": "LWPOLYLINE", "is_closed": True,
              "points": [[x0 + 60, y0 + 60], [x1 - 60, y0 + 60], [x1 - 60, y1 - 60], [x0 + 60, y1 - 60]]}
    with open(f"{work_dir}/extent-{copies}.json", "w", encoding="utf-8") as f:
        json.dump({"format": "kalviron-entities", "version": 1, "entities": [extent]}, f)
    with open(f"{work_dir}/count-{copies}", "w") as f:
        f.write(f"{len(entities)}\n")
PY

# run NAME COPIES COMMAND...: the CPU seconds of the command into $work_dir/NAME-COPIES.
run() {
    local name="$1" copies="$2"
    shift 2
    /usr/bin/time -f "%U %S %M" -o "$work_dir/$name-$copies.time" "$@" >"$work_dir/$name-$copies.out" 2>"$work_dir/$name-$copies.err"
}

for copies in "${copies_list[@]}"; do
    tiles="$work_dir/tiles-$copies.json"
    extent="$work_dir/extent-$copies.json"
    run declutter "$copies" "$kalviron" --threads 1 declutter "$tiles" "$extent" --out "$work_dir/declutter-$copies.json"
    run clip "$copies" "$kalviron" --threads 1 clip "$tiles" "$extent" --pipeline --out "$work_dir/clip-$copies.json"
    run legibility "$copies" "$kalviron" --threads 1 legibility "$tiles" "$extent" --out "$work_dir/legibility-$copies.json"
done

python3 - "$work_dir" "${copies_list[@]}" <<'PY'
import math, sys

work_dir = sys.argv[1]
copies = list(map(int, sys.argv[2:]))
slack = 1.5
count = {c: int(open(f"{work_dir}/count-{c}").read()) for c in copies}
failed = False
for name in ("declutter", "clip", "legibility"):
    seconds, peak = {}, {}
    for c in copies:
        user, system, kib = open(f"{work_dir}/{name}-{c}.time").read().split()[-3:]
        seconds[c] = max(float(user) + float(system), 0.01)
        peak[c] = int(kib) // 1024
    print(f"{name}:")
    for c in copies:
        print(f"  {c:2d} kopii, {count[c]:6d} obiektow: {seconds[c]:8.2f} s CPU "
              f"({seconds[c] / c:.3f} s na kopie), {peak[c]} MB")
    for a, b in zip(copies, copies[1:]):
        limit = (b / a) * slack * math.log(count[b]) / math.log(count[a])
        ratio = seconds[b] / seconds[a]
        ok = ratio <= limit
        failed |= not ok
        print(f"  {a} -> {b} kopii: {ratio:.2f} razy (granica {limit:.2f}) {'OK' if ok else 'ZA DUZO'}")
    if len(copies) > 1:
        first, last = copies[0], copies[-1]
        per_copy = (seconds[last] / last) / (seconds[first] / first)
        limit = slack * math.log(count[last]) / math.log(count[first])
        ok = per_copy <= limit
        failed |= not ok
        print(f"  czas na kopie {last} / {first}: {per_copy:.2f} (granica {limit:.2f}) {'OK' if ok else 'ZA DUZO'}")
sys.exit(1 if failed else 0)
PY
