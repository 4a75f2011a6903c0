#!/usr/bin/env bash
# Parcel change list benchmark: generates a large register file with a
# land-use and a soil-class contour per parcel (the generator's --landuse),
# then, in one run of bench_dossier_wzde_dzialki, times parse_gml of it and
# the change list of 1,000 of its parcels, each divided in two, with the
# answers scripted; the limit: the list at most 0.5 times parse_gml.
#
#   bench/dossier_wzde_dzialki.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it); the
# change-list template is the one that build packs.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_dossier_wzde_dzialki bench_register_gml_generator kal_dossier_core_templates

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --landuse
awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "plik: %.1f MB\n", b / 1048576 }'
"$build_dir/bench/bench_dossier_wzde_dzialki" "$file" "$build_dir"/dossier_core/szablony/operat/wzde_dzialki_nowy.docx \
    "$work_dir/projekt"
