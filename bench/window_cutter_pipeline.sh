#!/usr/bin/env bash
# Clip pipeline benchmark: generates the large register file of the reader
# benchmark with the land-use and soil-class contours of every parcel
# (--landuse), then runs bench_window_cutter_pipeline on it, which times
# drawing_loader's read and, in the same run, clip_to_extent in "replace"
# mode over the drawing import's entities of that file to an extent over a
# quarter of it, and fails when the clip takes more than 2 times the read.
#
#   bench/window_cutter_pipeline.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-pipeline

bench_build bench_window_cutter_pipeline bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --landuse
"$build_dir/bench/bench_window_cutter_pipeline" "$file"
