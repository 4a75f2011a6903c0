#!/usr/bin/env bash
# Derived versions benchmark: generates a large register file (the reader
# benchmark's generator, with its land-use and class contours), then runs
# bench_delta_publisher_derived, which times drawing_loader's read and, in the
# same process, for the entities made from the file with every hundredth
# parcel modified (a vertex and its boundary point moved 0.3 m), the synthetic
# neighbour and contour versions, the supporting boundary points and the
# standard object set; it fails when these take longer than the read.
#
#   bench/delta_publisher_derived.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_delta_publisher_derived bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --contours
"$build_dir/bench/bench_delta_publisher_derived" "$file"
