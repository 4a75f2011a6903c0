#!/usr/bin/env bash
# Clip geometry benchmark: generates a large register file (the reader
# benchmark's generator), then runs bench_window_cutter_geometry on it, which
# times drawing_loader's read and, in the same run, the planar geometry,
# simple parts and both coverage verdicts of every entity against an extent
# over half the drawing, and fails when these take longer than the read.
#
#   bench/window_cutter.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_window_cutter_geometry bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_window_cutter_geometry" "$file"
