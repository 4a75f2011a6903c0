#!/usr/bin/env bash
# Reader benchmark: generates a large register file (EGiB, GESUT and BDOT500
# mixed, presentations included), then times `xmllint --noout` and the
# reader (bench_drawing_loader_read: what `kalviron read` runs, linked without
# the rest of the tree) on it in the same invocation and checks the limits:
# wall time at most 4 times xmllint's, peak memory at most 8 times the file.
#
#   bench/drawing_loader.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb="${1:-100}"
build_dir="${BUILD_DIR:-build/bench}"
work_dir="$(mktemp -d "${TMPDIR:-/tmp}/kal-bench.XXXXXX")"
trap 'rm -rf "$work_dir"' EXIT

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_BUILD_BENCH=ON \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG -Wno-maybe-uninitialized -Wno-restrict" \
    -DKAL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target bench_drawing_loader_read bench_register_gml_generator >/dev/null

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

read -r lint_s lint_kib < <(measure xmllint --noout "$file")
read -r read_s read_kib < <(measure "$build_dir/bench/bench_drawing_loader_read" "$file")

awk -v fb="$file_bytes" -v ls="$lint_s" -v lk="$lint_kib" -v rs="$read_s" -v rk="$read_kib" 'BEGIN {
    mb = fb / 1048576
    time_ratio = (ls > 0) ? rs / ls : 0
    mem_ratio = rk * 1024 / fb
    printf "plik: %.1f MB\n", mb
    printf "xmllint --noout: %.2f s, %.0f MB szczytowo\n", ls, lk / 1024
    printf "drawing_loader:  %.2f s, %.0f MB szczytowo\n", rs, rk / 1024
    printf "czas: %.2f x xmllint (limit 4), pamiec: %.2f x plik (limit 8)\n", time_ratio, mem_ratio
    exit (time_ratio <= 4 && mem_ratio <= 8) ? 0 : 1
}'
