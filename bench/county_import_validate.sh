#!/usr/bin/env bash
# Drawing import and comprehensive validation at county scale.  For each size
# (default 10, 30 and 100 MB) generates the county register file
# (bench/register_county.py: shifted copies of the three samples, identifiers
# rewritten per copy) and runs, in the same invocation and on one thread,
#
#   kalviron --threads 1 read FILE
#   kalviron --threads 1 entities FILE --out ENTITIES.json
#   kalviron --threads 1 validate FILE --comprehensive   (example templates,
#                                                         register schemas)
#
# each a whole process, measured by its CPU time (user + system) and its peak
# resident memory.  Exits non-zero when, at any size, the import takes more
# than 4 times the reader's CPU time or the validation more than 3 times.
#
# With REFERENCE_KALVIRON=PATH (the kalviron of another build, e.g. of main),
# the entity file and import summary of every input and of the three samples,
# and the validation report (text, and JSON for the samples), are compared
# byte for byte with what that build writes; any difference fails the run.
#
#   bench/county_import_validate.sh [size in MB ...]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it), the register
# schemas of SCHEMAS_DIR (default data/schemas) and the samples of
# SAMPLES_DIR (default tests/data/samples).  The inputs live in a scratch folder
# under TMPDIR, removed at the end; the 100 MB input needs about 1.5 GB there.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 30 100)
schemas="$schemas_dir"
samples="$samples_dir"
reference="${REFERENCE_KALVIRON:-}"
bench_work_dir kal-bench-county

bench_build kalviron
kalviron="$build_dir/tools/kalviron"
settings=(--templates examples/validation --xsd-dir "$schemas/registers" --catalog "$(realpath "$schemas/ogc/catalog.xml")")

# measure OUT COMMAND...: runs the command with stdout to OUT, prints "cpu_s peak_kib";
# exit 0 and 1 (a validation that counted errors) are both a finished run.
measure() {
    local out="$1"
    shift
    local rc=0
    /usr/bin/time -f "%U %S %M" -o "$work_dir/time.txt" "$@" >"$out" 2>"$work_dir/stderr.txt" || rc=$?
    if [ "$rc" -gt 1 ]; then
        echo "blad ($rc): $*" >&2
        tail -20 "$work_dir/stderr.txt" >&2
        return 1
    fi
    # time puts "Command exited with non-zero status 1" before the figures.
    tail -n 1 "$work_dir/time.txt" | awk '{printf "%.2f %d\n", $1 + $2, $3}'
}

# same WHAT FILE...: byte-for-byte comparison of the files with the reference's (FILE.ref).
differences=0
same() {
    local what="$1"
    shift
    for f in "$@"; do
        if ! cmp -s "$f" "$f.ref"; then
            echo "ROZNICA wzgledem REFERENCE_KALVIRON: $what: $(basename "$f")" >&2
            differences=$((differences + 1))
        fi
    done
}

# compare_outputs NAME FILE: the import and the validation of FILE by both builds.
compare_outputs() {
    local name="$1" file="$2" json_too="${3:-}"
    local base="$work_dir/$name"
    "$kalviron" --threads 1 entities "$file" --out "$base.entities.json" >"$base.summary.json" 2>/dev/null ||
        { echo "$name: import nie powiodl sie" >&2; exit 1; }
    "$reference" --threads 1 entities "$file" --out "$base.entities.json.ref" >"$base.summary.json.ref" 2>/dev/null ||
        { echo "$name: import REFERENCE_KALVIRON nie powiodl sie" >&2; exit 1; }
    same "$name" "$base.entities.json" "$base.summary.json"
    local forms=("")
    [ -z "$json_too" ] || forms+=(--json)
    for form in "${forms[@]}"; do
        "$kalviron" --threads 1 validate "$file" --comprehensive "${settings[@]}" $form >"$base.validate$form" 2>/dev/null || true
        "$reference" --threads 1 validate "$file" --comprehensive "${settings[@]}" $form >"$base.validate$form.ref" \
            2>/dev/null || true
        same "$name" "$base.validate$form"
    done
    rm -f "$base".*
}

if [ -n "$reference" ]; then
    for sample in dane-EGiB dane-GESUT dane-BDOT500; do
        compare_outputs "$sample" "$samples/$sample.gml" json
    done
fi

failed=0
printf "%-8s %-28s %9s %9s %8s\n" "plik" "przebieg" "CPU [s]" "RSS [MB]" "x odczyt"
for size in "${sizes[@]}"; do
    read_s=""; import_s=""; validate_s=""
    file="$work_dir/county-$size.gml"
    python3 bench/register_county.py gml "$size" "$file" "$samples" >/dev/null
    read -r read_s read_kib < <(measure /dev/null "$kalviron" --threads 1 read "$file")
    read -r import_s import_kib < <(measure /dev/null "$kalviron" --threads 1 entities "$file" \
        --out "$work_dir/entities.json")
    rm -f "$work_dir/entities.json"
    read -r validate_s validate_kib < <(measure /dev/null "$kalviron" --threads 1 validate "$file" --comprehensive \
        "${settings[@]}")
    if [ -z "${read_s:-}" ] || [ -z "${import_s:-}" ] || [ -z "${validate_s:-}" ]; then
        echo "$size MB: przebieg nie zakonczyl sie" >&2
        exit 1
    fi
    awk -v size="$size" -v rs="$read_s" -v rk="$read_kib" -v is="$import_s" -v ik="$import_kib" -v vs="$validate_s" \
        -v vk="$validate_kib" 'BEGIN {
        row = "%-8s %-28s %9.2f %9.0f %8s\n"
        printf row, size " MB", "read", rs, rk / 1024, "1"
        printf row, "", "entities (limit 4 x)", is, ik / 1024, sprintf("%.2f", is / rs)
        printf row, "", "validate --comprehensive (3 x)", vs, vk / 1024, sprintf("%.2f", vs / rs)
        exit (is <= 4 * rs && vs <= 3 * rs) ? 0 : 1
    }' || failed=1
    if [ -n "$reference" ]; then
        compare_outputs "county-$size" "$file"
    fi
    rm -f "$file"
done

if [ -n "$reference" ]; then
    if [ "$differences" -eq 0 ]; then
        echo "wyniki identyczne z REFERENCE_KALVIRON (probki i pliki powiatowe)"
    else
        failed=1
    fi
fi
exit "$failed"
