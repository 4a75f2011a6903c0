#!/usr/bin/env bash
# Topology checker benchmark: generates a large register file
# (bench_register_gml_generator) and a copy of it as the base file, times
# `xmllint --noout --huge` on the file, then parses both and runs the
# checker's whole table (bench_adjacency_audit_checker), in the same
# invocation.  Exits non-zero when the run takes more than 3 times xmllint's
# time.
#
#   bench/adjacency_audit_checker.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir

bench_build bench_adjacency_audit_checker bench_register_gml_generator

file="$work_dir/register.gml"
base="$work_dir/register-baza.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
cp "$file" "$base"
file_bytes=$(stat -c %s "$file")

/usr/bin/time -f "%e %M" -o "$work_dir/lint.txt" xmllint --noout --huge "$file"
read -r lint_s lint_kib < "$work_dir/lint.txt"
/usr/bin/time -f "%e %M" -o "$work_dir/check_time.txt" \
    "$build_dir/bench/bench_adjacency_audit_checker" "$file" "$base" > "$work_dir/check.txt"
read -r _ check_kib < "$work_dir/check_time.txt"
grep -v -e '^parse_s' -e '^check_s' "$work_dir/check.txt"
parse_s=$(awk '$1 == "parse_s" {print $2}' "$work_dir/check.txt")
check_s=$(awk '$1 == "check_s" {print $2}' "$work_dir/check.txt")

awk -v fb="$file_bytes" -v ls="$lint_s" -v lk="$lint_kib" -v ps="$parse_s" -v rs="$check_s" -v rk="$check_kib" 'BEGIN {
    ratio = (ls > 0) ? rs / ls : 0
    printf "plik: %.1f MB (i jego kopia jako plik bazowy)\n", fb / 1048576
    printf "xmllint --noout --huge:   %6.2f s, %5.0f MB szczytowo\n", ls, lk / 1024
    printf "parse_gml (oba pliki):    %6.2f s\n", ps
    printf "run_all (13 kontroli):    %6.2f s: %.2f x xmllint (limit 3), %5.0f MB szczytowo\n", rs, ratio, rk / 1024
    exit (ratio <= 3) ? 0 : 1
}'
