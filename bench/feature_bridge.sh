#!/usr/bin/env bash
# Drawing import benchmark: generates a large register file (EGiB, GESUT and
# BDOT500 mixed, presentations included), then in the same invocation runs
# drawing_loader's read of it (bench_drawing_loader_read, one thread) and
# `kalviron --threads 1 entities FILE --out ENTITIES.json` (the drawing
# import through the same reader, the entity file written), and checks the
# limits: the import's wall time at most 3 times the read's, and its peak
# memory at most 2 times the read's.
#
#   bench/feature_bridge.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-import

bench_build kalviron bench_drawing_loader_read bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
file_bytes=$(stat -c %s "$file")

measure() { # prints "seconds peak_kib"
    /usr/bin/time -f "%e %M" -o "$work_dir/time.txt" "$@" >"$work_dir/stdout.txt" 2>"$work_dir/stderr.txt" || {
        tail -20 "$work_dir/stderr.txt" >&2
        return 1
    }
    cat "$work_dir/time.txt"
}

read -r read_s read_kib < <(measure "$build_dir/bench/bench_drawing_loader_read" "$file" 1)
read -r import_s import_kib < <(measure "$build_dir/tools/kalviron" --threads 1 entities "$file" \
    --out "$work_dir/entities.json")
objects=$(sed -n 's/^ *"objects": \([0-9]*\).*/\1/p' "$work_dir/stdout.txt" | head -1)
json_bytes=$(stat -c %s "$work_dir/entities.json")

awk -v fb="$file_bytes" -v jb="$json_bytes" -v rs="$read_s" -v rk="$read_kib" -v is="$import_s" \
    -v ik="$import_kib" -v n="$objects" 'BEGIN {
    time_ratio = (rs > 0) ? is / rs : 0
    mem_ratio = (rk > 0) ? ik / rk : 0
    printf "plik: %.1f MB, obiektow: %s, plik encji: %.1f MB\n", fb / 1048576, n, jb / 1048576
    printf "drawing_loader, odczyt:         %6.2f s, %5.0f MB szczytowo\n", rs, rk / 1024
    printf "kalviron entities (import):     %6.2f s, %5.0f MB szczytowo: %.2f x odczyt (limit 3), pamiec %.2f x odczyt (limit 2)\n", is, ik / 1024, time_ratio, mem_ratio
    exit (time_ratio <= 3 && mem_ratio <= 2) ? 0 : 1
}'
