#!/usr/bin/env bash
# Register reader benchmark: generates a large register file (the generator of
# bench/drawing_loader.sh), then times `xmllint --noout --huge` and parse_gml
# (bench_register_reader_parse) on it in the same invocation and checks the
# limit: parse_gml's wall time at most 4 times xmllint's.  The reader runs on
# the caller's thread only.
#
#   bench/register_reader.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_register_reader_parse bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
file_bytes=$(stat -c %s "$file")

measure() { # prints "seconds peak_kib"
    /usr/bin/time -f "%e %M" -o "$work_dir/time.txt" "$@" >"$work_dir/stdout.txt" 2>"$work_dir/stderr.txt" || {
        cat "$work_dir/stderr.txt" >&2
        return 1
    }
    cat "$work_dir/time.txt"
}

read -r lint_s lint_kib < <(measure xmllint --noout --huge "$file")
read -r parse_s parse_kib < <(measure "$build_dir/bench/bench_register_reader_parse" "$file")
counts="$(cat "$work_dir/stdout.txt")"

awk -v fb="$file_bytes" -v ls="$lint_s" -v lk="$lint_kib" -v ps="$parse_s" -v pk="$parse_kib" -v counts="$counts" 'BEGIN {
    ratio = (ls > 0) ? ps / ls : 0
    printf "plik: %.1f MB (%s)\n", fb / 1048576, counts
    printf "xmllint --noout --huge: %6.2f s, %5.0f MB szczytowo\n", ls, lk / 1024
    printf "parse_gml:              %6.2f s, %5.0f MB szczytowo: %.2f x xmllint (limit 4)\n", ps, pk / 1024, ratio
    exit (ratio <= 4) ? 0 : 1
}'
