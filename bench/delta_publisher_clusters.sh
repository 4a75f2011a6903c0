#!/usr/bin/env bash
# Building-cluster benchmark: builds a drawing of 20,000 EGiB buildings with a
# block and an attached object each (half of the parts found by position)
# and times the building choice list and the cluster augmentation against
# the working copy of the same entities; fails above three times the copy.
#
#   bench/delta_publisher_clusters.sh [buildings, default 20000]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build/bench}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_BUILD_BENCH=ON \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG -Wno-maybe-uninitialized -Wno-restrict" \
    -DKAL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j 4 --target bench_delta_publisher_clusters >/dev/null
"$build_dir/bench/bench_delta_publisher_clusters" "${1:-20000}"
