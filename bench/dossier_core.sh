#!/usr/bin/env bash
# Documentation benchmark: generates a large register file with a land-use and
# a soil-class contour per parcel (the generator's --landuse), then, in one
# run of bench_dossier_core_landuse, times parse_gml of it, the land-use
# recalculation of every parcel against its contours and the spatial mapping
# of its parcels onto a copy with every hundredth parcel divided; the limit:
# recalculation and mapping together at most 1 times parse_gml.
#
#   bench/dossier_core.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_dossier_core_landuse bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --landuse
awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "plik: %.1f MB\n", b / 1048576 }'
"$build_dir/bench/bench_dossier_core_landuse" "$file"
