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
source bench/lib.sh

bench_build bench_delta_publisher_clusters
"$build_dir/bench/bench_delta_publisher_clusters" "${1:-20000}"
