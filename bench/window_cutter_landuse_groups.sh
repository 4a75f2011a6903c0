#!/usr/bin/env bash
# Land-use group benchmark: the groups of a generated drawing of SIDE x SIDE
# parcels (default 100), each with a land-use and a soil-class contour, built
# with the STR-tree prefilter and with the plain contour scans
# (bench_window_cutter_landuse_groups) in one process; fails when the two
# differ or the prefiltered build is the slower.
#
#   bench/window_cutter_landuse_groups.sh [side]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

bench_build bench_window_cutter_landuse_groups
"$build_dir/bench/bench_window_cutter_landuse_groups" "${1:-100}"
