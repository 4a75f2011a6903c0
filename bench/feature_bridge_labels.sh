#!/usr/bin/env bash
# Label benchmark: generates a large register file with every fourth
# presentation left out (so most objects record a position and a text
# fallback), then in the same invocation runs drawing_loader's read of it
# (bench_drawing_loader_read, one thread) and `kalviron --threads 1 labels
# FILE --timings` (the drawing import with its labelling pass and elevation
# checks timed), and checks that the labelling pass and the checks together
# take at most 0.5 times the read.
#
#   bench/feature_bridge_labels.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-labels

bench_build kalviron bench_drawing_loader_read bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --sparse-presentations
file_bytes=$(stat -c %s "$file")

start=$(date +%s.%N)
"$build_dir/bench/bench_drawing_loader_read" "$file" 1 >"$work_dir/read.txt"
read_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
"$build_dir/tools/kalviron" --threads 1 labels "$file" --timings >"$work_dir/labels.txt" 2>"$work_dir/stderr.txt"
timing=$(grep "etykiety .* s, kontrole .* s" "$work_dir/stderr.txt")
label_s=$(echo "$timing" | sed 's/.*etykiety \([0-9.]*\) s.*/\1/')
check_s=$(echo "$timing" | sed 's/.*kontrole \([0-9.]*\) s.*/\1/')
fallbacks=$(grep -c "PG_TEXT_FALLBACK" "$work_dir/labels.txt" || true)

awk -v fb="$file_bytes" -v rs="$read_s" -v ls="$label_s" -v cs="$check_s" -v n="$fallbacks" 'BEGIN {
    ratio = (rs > 0) ? (ls + cs) / rs : 0
    printf "plik: %.1f MB, zapisow PG_TEXT_FALLBACK: %s\n", fb / 1048576, n
    printf "drawing_loader, odczyt:   %6.2f s\n", rs
    printf "etykiety + kontrole:      %6.2f s + %.2f s: %.2f x odczyt (limit 0.5)\n", ls, cs, ratio
    exit (ratio <= 0.5) ? 0 : 1
}'
