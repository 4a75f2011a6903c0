#!/usr/bin/env bash
# County files against the parser's own cost.  For each size (default 10, 30
# and 100 MB) makes the county register file of bench/register_county.py
# (shifted copies of the three samples, every identifier rewritten per copy),
# and runs, in the same invocation, each command as a whole process on one
# thread, measured by its CPU time (user + system) and peak resident memory:
#
#   xmllint --noout --huge FILE                        (the reference)
#   kalviron --threads 1 read FILE
#   kalviron --threads 1 entities FILE --out ENTITIES.json
#   kalviron --threads 1 export-diff CHANGED.json FILE ...   (1% of the building,
#            fence and water-pipe outlines moved, bench/register_county.py edit;
#            the three registers, source hydration and schema checks)
#   kalviron --threads 1 validate FILE --comprehensive       (example templates,
#                                                             register schemas)
#
# A command's memory is its peak less its floor: the peak of the same command
# on the smallest sample (dane-BDOT500.gml; for export-diff the entity file of
# that sample).  Targets, each at every size, the memory ones from 100 MB up:
#
#   read         CPU <= 3 x xmllint's;  memory <= 2 x the register file
#   entities     CPU <= 6 x xmllint's
#   export-diff  CPU <= 6 x xmllint's;  memory <= 1 x the entity file
#   validate     CPU <= 6 x xmllint's;  memory <= 1.3 x xmllint's (less its floor)
#
# Exits non-zero when a target is missed.  Then prints, from the smallest and
# the largest size, how CPU time and peak memory grow per MB of register file
# and, from that growth, the largest register file each command handles within
# LIMIT_GIB (default 16) GiB of peak resident memory.  The outputs are compared
# with an earlier build by bench/county_import_validate.sh (REFERENCE_KALVIRON)
# and bench/delta_publisher_export.sh --county (COMPARE_BUILD); this script
# only measures.  BENCH_RUNS (default 1) runs of each command, the least CPU
# time and the largest peak kept.
#
#   bench/county_targets.sh [size in MB ...]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it; KALVIRON=PATH
# measures that program instead, built elsewhere), the register
# schemas of SCHEMAS_DIR (default data/schemas) and the samples of SAMPLES_DIR
# (default tests/data/samples).  The inputs live in a scratch folder under
# TMPDIR, removed at the end; a size of N MB needs about 11 N MB there.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 30 100)
schemas="$schemas_dir"
samples="$samples_dir"
limit_gib="${LIMIT_GIB:-16}"
bench_work_dir kal-bench-targets

kalviron="${KALVIRON:-}"
if [ -z "$kalviron" ]; then
    bench_build kalviron
    kalviron="$build_dir/tools/kalviron"
fi
settings=(--templates examples/validation --xsd-dir "$schemas/registers" --catalog "$(realpath "$schemas/ogc/catalog.xml")")

# measure COMMAND...: prints "cpu_s peak_kib" (least CPU, largest peak of
# BENCH_RUNS runs); exit 0 and 1 (findings counted) are both a finished run.
measure() {
    local run rc cpu="" peak=0
    for run in $(seq "${BENCH_RUNS:-1}"); do
        rc=0
        /usr/bin/time -f "%U %S %M" -o "$work_dir/time.txt" "$@" >"$work_dir/stdout.txt" 2>"$work_dir/stderr.txt" ||
            rc=$?
        if [ "$rc" -gt 1 ]; then
            echo "blad ($rc): $*" >&2
            tail -20 "$work_dir/stderr.txt" >&2
            return 1
        fi
        read -r u s m < <(tail -n 1 "$work_dir/time.txt")
        cpu=$(awk -v u="$u" -v s="$s" -v c="$cpu" 'BEGIN { t = u + s; if (c != "" && c < t) t = c; printf "%.2f", t }')
        [ "$m" -gt "$peak" ] && peak="$m"
    done
    echo "$cpu $peak"
}

# export_run CHANGED SOURCE: the export-diff of the three registers into a fresh folder.
export_run() {
    rm -rf "$work_dir/out" && mkdir -p "$work_dir/out"
    measure "$kalviron" --threads 1 export-diff "$1" "$2" "$work_dir/out" bench \
        --registers EGIB,BDOT500,GESUT --xsd-dir "$schemas/registers" --catalog "$schemas/ogc/catalog.xml"
}

# The floors: each command on the smallest sample.
floor_file="$samples/dane-BDOT500.gml"
read -r _ xmllint_floor < <(measure xmllint --noout --huge "$floor_file")
read -r _ read_floor < <(measure "$kalviron" --threads 1 read "$floor_file")
read -r _ entities_floor < <(measure "$kalviron" --threads 1 entities "$floor_file" --out "$work_dir/floor.json")
python3 bench/register_county.py edit "$work_dir/floor.json" "$work_dir/floor-changed.json"
read -r _ export_floor < <(export_run "$work_dir/floor-changed.json" "$floor_file")
read -r _ validate_floor < <(measure "$kalviron" --threads 1 validate "$floor_file" --comprehensive "${settings[@]}")
rm -f "$work_dir/floor.json" "$work_dir/floor-changed.json"
echo "floors (dane-BDOT500.gml, MiB): xmllint $((xmllint_floor / 1024)), read $((read_floor / 1024)), entities $((entities_floor / 1024)), export-diff $((export_floor / 1024)), validate $((validate_floor / 1024))"

rows=()
for size in "${sizes[@]}"; do
    file="$work_dir/county-$size.gml"
    python3 bench/register_county.py gml "$size" "$file" "$samples" >/dev/null
    read -r xmllint_s xmllint_kib < <(measure xmllint --noout --huge "$file")
    read -r read_s read_kib < <(measure "$kalviron" --threads 1 read "$file")
    read -r entities_s entities_kib < <(measure "$kalviron" --threads 1 entities "$file" --out "$work_dir/entities.json")
    entity_bytes=$(stat -c %s "$work_dir/entities.json")
    python3 bench/register_county.py edit "$work_dir/entities.json" "$work_dir/changed.json"
    rm -f "$work_dir/entities.json"
    read -r export_s export_kib < <(export_run "$work_dir/changed.json" "$file")
    rm -rf "$work_dir/changed.json" "$work_dir/out"
    read -r validate_s validate_kib < <(measure "$kalviron" --threads 1 validate "$file" --comprehensive "${settings[@]}")
    rows+=("$size $(stat -c %s "$file") $entity_bytes $xmllint_s $xmllint_kib $read_s $read_kib $entities_s $entities_kib $export_s $export_kib $validate_s $validate_kib")
    rm -f "$file"
done

python3 - "$limit_gib" "$xmllint_floor $read_floor $entities_floor $export_floor $validate_floor" "${rows[@]}" <<'PY'
import sys

MIB = 1024 * 1024
limit_gib = float(sys.argv[1])
floors = dict(zip(("xmllint", "read", "entities", "export-diff", "validate"), map(int, sys.argv[2].split())))
rows = []
for text in sys.argv[3:]:
    v = text.split()
    size, file_bytes, entity_bytes = int(v[0]), int(v[1]), int(v[2])
    figures = {}
    for i, name in enumerate(("xmllint", "read", "entities", "export-diff", "validate")):
        figures[name] = (float(v[3 + 2 * i]), int(v[4 + 2 * i]))
    rows.append((size, file_bytes, entity_bytes, figures))

ok = True
print(f"{'file':>8} {'command':<12} {'CPU [s]':>8} {'x xmllint':>9} {'peak [MiB]':>10} {'above floor':>11}  memory target")
for size, file_bytes, entity_bytes, figures in rows:
    x_cpu, x_kib = figures["xmllint"]
    x_above = (x_kib - floors["xmllint"]) / 1024
    memory_counts = size >= 100
    for name, (cpu, kib) in figures.items():
        above = (kib - floors[name]) / 1024
        ratio = cpu / x_cpu if x_cpu > 0 else float("inf")
        cpu_limit = {"read": 3, "entities": 6, "export-diff": 6, "validate": 6}.get(name)
        memory_note = ""
        if name == "read":
            limit, what = 2 * file_bytes / MIB, "2 x file"
        elif name == "export-diff":
            limit, what = entity_bytes / MIB, "1 x entity file"
        elif name == "validate":
            limit, what = 1.3 * x_above, "1.3 x xmllint"
        else:
            limit = None
        if limit is not None:
            memory_note = f"{above / file_bytes * MIB:.2f} x file, {what} = {limit:.0f} MiB"
            if memory_counts and above > limit:
                memory_note += "  OVER"
                ok = False
        cpu_note = ""
        if cpu_limit is not None:
            cpu_note = f"{ratio:.2f}" + ("!" if ratio > cpu_limit else "")
            if ratio > cpu_limit:
                ok = False
        print(f"{str(size) + ' MB':>8} {name:<12} {cpu:>8.2f} {cpu_note:>9} {kib / 1024:>10.0f} {above:>11.0f}  {memory_note}")
print("CPU limits: read 3 x, entities, export-diff and validate 6 x xmllint ('!' marks one missed)")

if len(rows) > 1:
    small, large = rows[0], rows[-1]
    span_mb = (large[1] - small[1]) / MIB
    print(f"\ngrowth per MB of register file, {small[0]} to {large[0]} MB, and the largest file within {limit_gib:g} GiB:")
    for name in ("xmllint", "read", "entities", "export-diff", "validate"):
        (cpu_s, kib_s), (cpu_l, kib_l) = small[3][name], large[3][name]
        cpu_per_mb = (cpu_l - cpu_s) / span_mb
        mib_per_mb = (kib_l - kib_s) / 1024 / span_mb
        if mib_per_mb > 0:
            largest_mb = small[1] / MIB + (limit_gib * 1024 - kib_s / 1024) / mib_per_mb
            largest = f"{largest_mb / 1024:.1f} GiB"
        else:
            largest = "-"
        print(f"  {name:<12} {cpu_per_mb * 1000:7.1f} ms/MB  {mib_per_mb:6.2f} MiB/MB  largest {largest}")
sys.exit(0 if ok else 1)
PY
