#!/usr/bin/env bash
# Boundary-point change lists benchmark: generates a large register file,
# writes a copy with about 1 % of the boundary points moved, seeds a project
# with `kalviron project init` (the base state from the file, the new state
# from the copy), then, in one run of bench_dossier_wzde_punkty_multi, times
# parse_gml of the file and generuj_wzde_punktow_multi of 1,000 parcels with
# a given mapping in three alternating rounds; the limit: the quickest change
# lists at most 1 times the quickest parse_gml.
#
#   bench/dossier_wzde_punkty_multi.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_dossier_wzde_punkty_multi bench_dossier_point_mapping bench_register_gml_generator kalviron

file="$work_dir/register.gml"
moved="$work_dir/stan_nowy.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "plik: %.1f MB\n", b / 1048576 }'
"$build_dir/bench/bench_dossier_point_mapping" move "$file" "$moved"
projekt="$("$build_dir/tools/kalviron" project init "$work_dir/projekt.sqlite" --gml "$file" --stan-nowy "$moved" \
    --folder "$work_dir/operat" 2>/dev/null | tail -n 1)"
"$build_dir/bench/bench_dossier_wzde_punkty_multi" "$file" "$work_dir/projekt.sqlite" "$projekt"
