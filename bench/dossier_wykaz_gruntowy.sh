#!/usr/bin/env bash
# Land-change list benchmark: generates a large register file, then, in one
# run of bench_dossier_wykaz_gruntowy, times parse_gml of it and the
# land-change list of 1,000 of its parcels, each divided in two, whose old
# states come from the file as the GML before division; the limit: the list
# at most 1.5 times parse_gml.
#
#   bench/dossier_wykaz_gruntowy.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_dossier_wykaz_gruntowy bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
# The generator numbers every parcel "<n>/1"; whole numbers "<n>" make the
# parents whose successors "<n>/1" and "<n>/2" form division groups.
sed -i 's#/1</egb:idDzialki>#</egb:idDzialki>#' "$file"
awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "plik: %.1f MB\n", b / 1048576 }'
"$build_dir/bench/bench_dossier_wykaz_gruntowy" "$file" "$work_dir/projekt"
