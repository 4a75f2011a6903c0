#!/usr/bin/env bash
# Parcel search under buildings benchmark: generates a large register file,
# then, in one run of bench_dossier_wzde_budynek_rysunek, times
# drawing_loader's read of the file and the search of the parcels under
# every building among the drawing entities as the export step planner asks
# for them; the limit: the search at most 0.5 times the read.
#
#   bench/dossier_wzde_budynek_rysunek.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_dossier_wzde_budynek_rysunek bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "plik: %.1f MB\n", b / 1048576 }'

"$build_dir/bench/bench_dossier_wzde_budynek_rysunek" "$file" "$work_dir"
