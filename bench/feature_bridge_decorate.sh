#!/usr/bin/env bash
# Decoration benchmark: generates the large register file of the
# drawing_loader benchmark with closed versions (--lifecycle) and overhead
# lines over their poles, every tenth line a closed version (--overhead),
# and runs bench_feature_bridge_decorate on it: the read, then the import
# with historical objects kept, its decoration calls timed, in the same
# invocation; fails when the decoration calls take more than 0.5 times the
# read.
#
#   bench/feature_bridge_decorate.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-decorate

bench_build bench_feature_bridge_decorate bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --lifecycle --overhead
"$build_dir/bench/bench_feature_bridge_decorate" "$file"
