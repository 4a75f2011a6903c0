#!/usr/bin/env bash
# Versioned object builder benchmark: generates a large register file (the
# reader benchmark's generator), then runs bench_delta_publisher_conversion,
# which times drawing_loader's read, the conversion of every entity into its
# register object (every hundredth entity modified, with its baseline) and
# the carry-forward of the modified features, and fails when the conversion
# takes longer than the read.
#
#   bench/delta_publisher_conversion.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_delta_publisher_conversion bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_delta_publisher_conversion" "$file"
