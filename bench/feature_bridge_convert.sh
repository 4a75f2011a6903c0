#!/usr/bin/env bash
# Conversion benchmark: generates the large register file of the
# drawing_loader benchmark (sewer inlets beside roads included) and runs
# bench_feature_bridge_convert on it: the read, then the conversion of every
# current object, timed in the same invocation; fails when the conversion
# takes more than 1.5 times the read.
#
#   bench/feature_bridge_convert.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-convert

bench_build bench_feature_bridge_convert bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_feature_bridge_convert" "$file"
