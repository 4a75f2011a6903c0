#!/usr/bin/env bash
# Clipping benchmark: generates a large register file (the reader
# benchmark's generator), then runs bench_window_cutter_clip on it, which
# times drawing_loader's read and, in the same run, the cut of the drawing
# (with 1,000 overhead axes and 10,000 poles added) to an extent over a
# quarter of it and the label suggestions, and fails when these take more
# than 3 times the read.
#
#   bench/window_cutter_clip.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_window_cutter_clip bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_window_cutter_clip" "$file"
