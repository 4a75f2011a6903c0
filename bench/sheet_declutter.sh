#!/usr/bin/env bash
# Legibility pass benchmarks: generates the large register file of the reader
# benchmark with the land-use and soil-class contours of every parcel
# (--landuse), then runs bench_sheet_declutter_pass on it, which times
# drawing_loader's read and, in the same run, uczytelnij_mape in "replace"
# mode over the drawing import's entities of that file to an extent over a
# quarter of it, and fails when the pass takes more than 2 times the read.
# Then bench_sheet_declutter_polygon_search times the free label position of
# a 1,000 m x 500 m parcel whose representative point and centroid are taken.
#
#   bench/sheet_declutter.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-legibility

bench_build bench_sheet_declutter_pass bench_sheet_declutter_polygon_search bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --landuse
status=0
"$build_dir/bench/bench_sheet_declutter_pass" "$file" || status=$?
"$build_dir/bench/bench_sheet_declutter_polygon_search" || status=$?
exit "$status"
