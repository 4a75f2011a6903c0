#!/usr/bin/env bash
# Building-collision benchmark: generates a large register file (EGiB
# buildings beside BDOT500 and GESUT objects, bench_register_gml_generator),
# times `xmllint --noout --huge`
# on it, then parses it once and runs check_bdot500_gesut_under_buildings
# (bench_adjacency_audit_collisions), in the same invocation.  Exits non-zero
# when the check takes more than 2 times xmllint's time.
#
#   bench/adjacency_audit.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_adjacency_audit_collisions bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
file_bytes=$(stat -c %s "$file")

/usr/bin/time -f "%e %M" -o "$work_dir/lint.txt" xmllint --noout --huge "$file"
read -r lint_s lint_kib < "$work_dir/lint.txt"
/usr/bin/time -f "%e %M" -o "$work_dir/check_time.txt" \
    "$build_dir/bench/bench_adjacency_audit_collisions" "$file" > "$work_dir/check.txt"
read -r _ rules_kib < "$work_dir/check_time.txt"
grep -v -e '^parse_s' -e '^check_s' "$work_dir/check.txt"
parse_s=$(awk '$1 == "parse_s" {print $2}' "$work_dir/check.txt")
check_s=$(awk '$1 == "check_s" {print $2}' "$work_dir/check.txt")

awk -v fb="$file_bytes" -v ls="$lint_s" -v lk="$lint_kib" -v ps="$parse_s" -v rs="$check_s" -v rk="$rules_kib" 'BEGIN {
    ratio = (ls > 0) ? rs / ls : 0
    printf "plik: %.1f MB\n", fb / 1048576
    printf "xmllint --noout --huge:   %6.2f s, %5.0f MB szczytowo\n", ls, lk / 1024
    printf "parse_gml:                %6.2f s\n", ps
    printf "kolizje z budynkami:      %6.2f s: %.2f x xmllint (limit 2), %5.0f MB szczytowo\n", rs, ratio, rk / 1024
    exit (ratio <= 2) ? 0 : 1
}'
