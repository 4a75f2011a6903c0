#!/usr/bin/env bash
# Label-matching benchmark: generates a large register file (the
# reader benchmark's generator), then runs bench_delta_publisher_labels on
# it, which times drawing_loader's read and the pre-assignment of every
# presentation label with the marking of presentation changes in the same
# run, and fails when the matching takes more than half the read.
#
#   bench/delta_publisher_labels.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_delta_publisher_labels bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_delta_publisher_labels" "$file"
