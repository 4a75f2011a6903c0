#!/usr/bin/env bash
# Differential-export benchmarks: generates a large register file (the
# reader benchmark's generator), then runs on it
# - bench_delta_publisher_changes, which times drawing_loader's read and the
#   working copy with every entity's status, change report and no-op test in
#   the same run, and fails when the classification takes more than half the
#   read;
# - bench_delta_publisher_parcels, which times the read and the parcel lists
#   (skipped parcels, parcel choices, area list) with both recalculations
#   (areas and land-use rows), 1% of parcels and boundary points changed, and
#   fails when they take more than half the read.
#
#   bench/delta_publisher.sh [size in MB, default 100]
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
cmake --build "$build_dir" -j 4 --target bench_delta_publisher_changes bench_delta_publisher_parcels bench_register_gml_generator >/dev/null

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
status=0
"$build_dir/bench/bench_delta_publisher_changes" "$file" || status=1
"$build_dir/bench/bench_delta_publisher_parcels" "$file" || status=1
exit $status
