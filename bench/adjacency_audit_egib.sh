#!/usr/bin/env bash
# Cadastral checks benchmark: generates a large register file with land-use
# and soil-class contours (bench_register_gml_generator --contours), copies
# it as its base file, times `xmllint --noout --huge` on it, then parses both
# and runs the relation, parcel-point and land-use checks once
# (bench_adjacency_audit_egib), in the same invocation.  Exits non-zero when
# the three checks take more than 3 times xmllint's time.
#
#   bench/adjacency_audit_egib.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_adjacency_audit_egib bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --contours
cp "$file" "$work_dir/base.gml"
file_bytes=$(stat -c %s "$file")

/usr/bin/time -f "%e %M" -o "$work_dir/lint.txt" xmllint --noout --huge "$file"
read -r lint_s lint_kib < "$work_dir/lint.txt"
/usr/bin/time -f "%e %M" -o "$work_dir/check_time.txt" \
    "$build_dir/bench/bench_adjacency_audit_egib" "$file" "$work_dir/base.gml" > "$work_dir/check.txt"
read -r _ check_kib < "$work_dir/check_time.txt"
grep -v '_s ' "$work_dir/check.txt"
value() { awk -v k="$1" '$1 == k {print $2}' "$work_dir/check.txt"; }

awk -v fb="$file_bytes" -v ls="$lint_s" -v lk="$lint_kib" -v ps="$(value parse_s)" -v t1="$(value turboewid_s)" \
    -v t2="$(value punkty_geometria_s)" -v t3="$(value klasouzytki_s)" -v cs="$(value checks_s)" \
    -v ck="$check_kib" 'BEGIN {
    ratio = (ls > 0) ? cs / ls : 0
    printf "plik: %.1f MB (i kopia bazowa)\n", fb / 1048576
    printf "xmllint --noout --huge:   %6.2f s, %5.0f MB szczytowo\n", ls, lk / 1024
    printf "parse_gml (plik i baza):  %6.2f s\n", ps
    printf "relacje TurboEWID:        %6.2f s\n", t1
    printf "dzialka i punkty:         %6.2f s\n", t2
    printf "klasouzytki:              %6.2f s\n", t3
    printf "trzy kontrole razem:      %6.2f s: %.2f x xmllint (limit 3), %5.0f MB szczytowo\n", cs, ratio, ck / 1024
    exit (ratio <= 3) ? 0 : 1
}'
