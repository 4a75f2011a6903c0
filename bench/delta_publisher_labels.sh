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

size_mb="${1:-100}"
build_dir="${BUILD_DIR:-build/bench}"
work_dir="$(mktemp -d "${TMPDIR:-/tmp}/kal-bench.XXXXXX")"
trap 'rm -rf "$work_dir"' EXIT

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_BUILD_BENCH=ON \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG -Wno-maybe-uninitialized -Wno-restrict" \
    -DKAL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j 4 --target bench_delta_publisher_labels bench_register_gml_generator >/dev/null

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_delta_publisher_labels" "$file"
