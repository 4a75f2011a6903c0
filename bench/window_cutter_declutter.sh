#!/usr/bin/env bash
# Label road benchmark: generates the large register file of the reader
# benchmark, then runs bench_window_cutter_declutter on it, which times
# drawing_loader's read and, in the same run, the label road of a clip run
# (two normalisations around the decluttering) over the drawing import's
# entities of that file with every label shifted by half its height, and
# fails when the road takes longer than the read.
#
#   bench/window_cutter_declutter.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-declutter

bench_build bench_window_cutter_declutter bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_window_cutter_declutter" "$file"
