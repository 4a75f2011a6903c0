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
#   fails when they take more than half the read;
# - bench_delta_publisher_effects, which times the read and the inheritance
#   lists, the contour-affected list, the supporting contours, the land-use
#   rows from the overlay and the building relations, 1% of parcels split and
#   1% of contours and buildings reshaped, and fails when they take more than the
#   read.
#
#   bench/delta_publisher.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_delta_publisher_changes bench_delta_publisher_parcels bench_delta_publisher_effects \
    bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
status=0
"$build_dir/bench/bench_delta_publisher_changes" "$file" || status=1
"$build_dir/bench/bench_delta_publisher_parcels" "$file" || status=1
"$build_dir/bench/bench_delta_publisher_effects" "$file" || status=1
exit $status
