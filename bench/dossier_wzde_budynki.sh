#!/usr/bin/env bash
# Building change list benchmark: generates a large register file and
# 10,000 surveyed points (the corners of the file's first building among
# them), then, in one run of bench_dossier_wzde_budynki, times parse_gml of
# the file, seeds a project from the file and the points, and times the
# building change list of that first building (kind "baza"); the limit: the
# list at most 0.25 times parse_gml.
#
#   bench/dossier_wzde_budynki.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it); the
# template is the one that build packs.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_dossier_wzde_budynki bench_register_gml_generator kal_dossier_core_templates

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "plik: %.1f MB\n", b / 1048576 }'

# The corners of the first building, numbered from 1, then points spread
# over the file's extent up to 10,000.
points="$work_dir/teren.txt"
awk '
    /<egb:EGB_Budynek / { building = 1 }
    building && /<gml:posList>/ {
        line = $0
        sub(/.*<gml:posList>/, "", line)
        sub(/<\/gml:posList>.*/, "", line)
        n = split(line, v, " ")
        for (i = 1; i + 1 <= n - 2; i += 2) {
            printf "%d %s %s\n", ++count, v[i], v[i + 1]
        }
        exit
    }
    END {
        srand(20240404)
        while (count < 10000) {
            printf "%d %.2f %.2f\n", ++count, 5700000 + rand() * 100000, 8400000 + rand() * 100000
        }
    }' "$file" > "$points"
echo "punkty terenowe: $(wc -l < "$points")"

"$build_dir/bench/bench_dossier_wzde_budynki" "$file" "$points" \
    "$build_dir"/dossier_core/szablony/operat/wzde_budynku_NOWY.docx "$work_dir/modul"
