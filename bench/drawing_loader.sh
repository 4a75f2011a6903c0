#!/usr/bin/env bash
# Reader benchmark: generates a large register file (EGiB, GESUT and BDOT500
# mixed, presentations included), then times `xmllint --noout --huge` and the
# reader (bench_drawing_loader_read: what `kalviron read` runs, linked without
# the rest of the tree) on it in the same invocation, on one thread (the
# default of every caller) and on all the machine's cores, and checks the
# limits: the one-thread reader's wall time at most 6 times xmllint's, and
# the peak memory of both readings at most 8 times the file.
#
#   bench/drawing_loader.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
cores="$(nproc)"
bench_work_dir

bench_build bench_drawing_loader_read bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
file_bytes=$(stat -c %s "$file")

measure() { # prints "seconds peak_kib"
    /usr/bin/time -f "%e %M" -o "$work_dir/time.txt" "$@" >/dev/null 2>"$work_dir/stderr.txt" || {
        cat "$work_dir/stderr.txt" >&2
        return 1
    }
    cat "$work_dir/time.txt"
}

read -r lint_s lint_kib < <(measure xmllint --noout --huge "$file")
read -r one_s one_kib < <(measure "$build_dir/bench/bench_drawing_loader_read" "$file" 1)
read -r all_s all_kib < <(measure "$build_dir/bench/bench_drawing_loader_read" "$file" "$cores")

awk -v fb="$file_bytes" -v ls="$lint_s" -v lk="$lint_kib" -v os="$one_s" -v ok="$one_kib" \
    -v as="$all_s" -v ak="$all_kib" -v cores="$cores" 'BEGIN {
    mb = fb / 1048576
    one_ratio = (ls > 0) ? os / ls : 0
    all_ratio = (ls > 0) ? as / ls : 0
    one_mem = ok * 1024 / fb
    all_mem = ak * 1024 / fb
    printf "plik: %.1f MB\n", mb
    printf "xmllint --noout --huge:        %6.2f s, %5.0f MB szczytowo\n", ls, lk / 1024
    printf "drawing_loader, 1 watek:       %6.2f s, %5.0f MB szczytowo: %.2f x xmllint (limit 6), pamiec %.2f x plik (limit 8)\n", os, ok / 1024, one_ratio, one_mem
    printf "drawing_loader, %2d watkow:     %6.2f s, %5.0f MB szczytowo: %.2f x xmllint, pamiec %.2f x plik (limit 8)\n", cores, as, ak / 1024, all_ratio, all_mem
    exit (one_ratio <= 6 && one_mem <= 8 && all_mem <= 8) ? 0 : 1
}'
