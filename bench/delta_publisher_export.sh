#!/usr/bin/env bash
# Versioned differential export benchmark: makes a large register file
# (EGiB, GESUT and BDOT500 mixed), the drawing entities of it as the drawing
# import makes them and an edit of them, then runs `kalviron --threads 1
# export-diff` of all three registers against the file (source snapshot
# hydration and the schema check included) and, in the same invocation,
# `kalviron --threads 1 read` of the file.  Two inputs:
#   - generated (default): bench_register_gml_generator's file; 1% of the
#     objects changed (one vertex moved by 0.5 m), 0.1% new ones added and
#     0.1% deleted;
#   - county (--county): bench/register_county.py's shifted copies of the
#     three sample files, with their elevation points linked to conduits and
#     devices at the samples' density; 1% of the building, fence and
#     water-pipe outlines moved by 0.3 m.
# Limits, each against the reader of the same file, CPU time (user and
# system, the least of BENCH_RUNS runs, default 2) and peak memory (largest
# resident set):
#   - the export's CPU time at most 3 times the reader's, at each size;
#   - with several sizes, the ratio at the largest at most 1.5 times the
#     ratio at the smallest;
#   - the export's peak memory at most 2 times the reader's.
# With COMPARE_BUILD set to another build folder (main's, say), its kalviron
# exports the same edit too and the files both write must be the same byte
# for byte, the export's own time (the run's date and time in the root
# gml:id, the version ids and the description) and the random identifiers
# of new objects (each named by its place among them) left aside.
#
#   bench/delta_publisher_export.sh [--county] [size in MB, default 100]...
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it) and the
# register schemas beside the project (SCHEMAS_DIR overrides data/schemas).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

county=0
sizes=()
for arg in "$@"; do
    case "$arg" in
        --county) county=1 ;;
        *) sizes+=("$arg") ;;
    esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(100)
schemas="$schemas_dir"
bench_work_dir kal-bench-diff

bench_build kalviron bench_register_gml_generator
kalviron="$build_dir/tools/kalviron"
compare_kalviron=""
if [ -n "${COMPARE_BUILD:-}" ]; then
    compare_kalviron="$COMPARE_BUILD/tools/kalviron"
    [ -x "$compare_kalviron" ] || { echo "no kalviron in $COMPARE_BUILD" >&2; exit 2; }
fi

# Generated input: 1% moved, 0.1% new, 0.1% deleted.
edit_generated() {
    python3 - "$1" "$2" <<'PY'
import copy, json, sys
data = json.load(open(sys.argv[1]))
objects = [e for e in data["entities"] if e.get("gml_code") and e.get("gml_status") == "from_gml"
           and e.get("entity_type") not in ("TEXT", "MTEXT") and not e.get("is_decoration")
           and len(e.get("points") or []) > 1]
step = 100
added = []
for i, ent in enumerate(objects):
    if i % step == 0:  # 1% modified: the first vertex moved by 0.5 m
        ent["points"][0][0] += 0.5
        ent["gml_status"] = "modified"
    elif i % 1000 == 1:  # 0.1% deleted
        ent["gml_status"] = "deleted"
    elif i % 1000 == 2 and ent.get("gml_code") != "EGDE":
        # 0.1% new: a copy beside it without identity.  Not of a parcel: a new
        # parcel needs its own land register unit and location, and the export
        # would stop with that error before writing anything.
        new = copy.deepcopy(ent)
        new["points"] = [[x + 3.0, y + 3.0] for x, y in new["points"]]
        new["gml_status"] = "new"
        for key in ("gml_local_id", "gml_version_id", "gml_start_obiekt"):
            new[key] = ""
        new["gml_original_attributes"] = {}
        new["gml_original_points"] = []
        added.append(new)
data["entities"].extend(added)
json.dump(data, open(sys.argv[2], "w"))
PY
}

# run_measured OUT_PREFIX COMMAND...: prints "cpu_seconds peak_kib wall_seconds" of the
# run of least CPU time among BENCH_RUNS runs (default 2: the machine may be
# shared); the command's exit code is not judged here (the export's tells
# schema findings).  With $clean set, that folder is emptied before each run.
run_measured() {
    local prefix="$1"
    shift
    local run
    for run in $(seq "${BENCH_RUNS:-2}"); do
        if [ -n "${clean:-}" ]; then
            rm -rf "$clean" && mkdir -p "$clean"
        fi
        /usr/bin/time -f "%U %S %M %e" -o "$prefix.time" "$@" >"$prefix.out" 2>"$prefix.err" || true
        tail -1 "$prefix.time" | awk '{ printf "%.2f %d %.2f\n", $1 + $2, $3, $4 }'
    done | sort -n | head -1
}

# export_args OUT_DIR: the export-diff arguments after the program, in $args.
export_args() {
    args=(--threads 1 export-diff "$work_dir/changed.json" "$file" "$1" bench --registers EGIB,BDOT500,GESUT
          --xsd-dir "$schemas/registers" --catalog "$schemas/ogc/catalog.xml")
}

results=()
status=0
for size_mb in "${sizes[@]}"; do
    file="$work_dir/register.gml"
    if [ "$county" = 1 ]; then
        python3 bench/register_county.py gml "$size_mb" "$file" >/dev/null
    else
        "$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
    fi
    "$kalviron" --threads 1 entities "$file" --out "$work_dir/entities.json" >/dev/null 2>&1
    if [ "$county" = 1 ]; then
        python3 bench/register_county.py edit "$work_dir/entities.json" "$work_dir/changed.json"
    else
        edit_generated "$work_dir/entities.json" "$work_dir/changed.json"
    fi
    rm -f "$work_dir/entities.json"

    read -r read_cpu read_kib read_wall < <(run_measured "$work_dir/read" "$kalviron" --threads 1 read "$file")
    export_args "$work_dir/out"
    read -r export_cpu export_kib export_wall < <(clean="$work_dir/out" run_measured "$work_dir/export" "$kalviron" "${args[@]}")
    grep -E "^(bledy|pliki|nowe|zmodyfikowane|usuniete):" "$work_dir/export.out" | cut -c1-400 || true
    grep -E "^ostrzezenia:" "$work_dir/export.out" | cut -c1-300 | head -5 || true
    if ! ls "$work_dir/out"/*.gml >/dev/null 2>&1; then
        echo "export-diff wrote no file:" >&2
        tail -20 "$work_dir/export.err" >&2
        status=1
    fi

    echo "register file: $(( $(stat -c %s "$file") / 1048576 )) MB"
    echo "read:        CPU ${read_cpu} s (wall ${read_wall} s), peak ${read_kib} KiB"
    echo "export-diff: CPU ${export_cpu} s (wall ${export_wall} s), peak ${export_kib} KiB ($(ls "$work_dir/out" | tr '\n' ' '))"
    results+=("$size_mb $read_cpu $read_kib $export_cpu $export_kib")

    if [ -n "$compare_kalviron" ]; then
        export_args "$work_dir/compare"
        read -r compare_cpu _ _ < <(BENCH_RUNS=1 clean="$work_dir/compare" run_measured "$work_dir/compare" \
            "$compare_kalviron" "${args[@]}")
        echo "export-diff of $COMPARE_BUILD: CPU ${compare_cpu} s"
        python3 bench/compare_exports.py "$work_dir/out" "$work_dir/compare" "$file" || status=1
    fi
    rm -f "$file" "$work_dir/changed.json"
done

python3 - "${results[@]}" <<'PY' || status=1
import sys
ok = True
ratios = []
for row in sys.argv[1:]:
    size, read_cpu, read_kib, export_cpu, export_kib = map(float, row.split())
    time_ratio = export_cpu / read_cpu
    memory_ratio = export_kib / read_kib
    ratios.append(time_ratio)
    good = time_ratio <= 3 and memory_ratio <= 2
    ok = ok and good
    print(f"{size:g} MB: CPU ratio {time_ratio:.2f} (limit 3), memory ratio {memory_ratio:.2f} (limit 2)"
          + ("" if good else "  OVER"))
if len(ratios) > 1:
    growth = ratios[-1] / ratios[0]
    ok = ok and growth <= 1.5
    print(f"CPU ratio growth, largest against smallest size: {growth:.2f} (limit 1.5)")
sys.exit(0 if ok else 1)
PY
exit "$status"
