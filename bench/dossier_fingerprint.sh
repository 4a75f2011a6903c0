#!/usr/bin/env bash
# GML source fingerprint benchmark: a project seeded by kalviron project init
# from the generated register file (default 100 MB); the fingerprint of its
# source file (SHA-256 in 1 MiB chunks, size and time) against sha256sum of
# the same file in the same run, each the faster of two runs in turns; the
# limit: the fingerprint at most 1.5 times sha256sum, with the same digest.
#
#   bench/dossier_fingerprint.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-fingerprint

bench_build bench_dossier_fingerprint bench_register_gml_generator kalviron

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "plik: %.1f MB\n", b / 1048576 }'
"$build_dir/tools/kalviron" project init "$work_dir/projekt.sqlite" --gml "$file" --folder "$work_dir/operat" >/dev/null 2>"$work_dir/init.log"

sha_run() {
    local start end
    start=$(date +%s.%N)
    sha256sum "$file" >"$work_dir/sha.txt"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
print_run() {
    "$build_dir/bench/bench_dossier_fingerprint" "$work_dir/projekt.sqlite" 1 >"$work_dir/print.txt"
    sed -n 's/^odcisk: \([0-9.]*\) s$/\1/p' "$work_dir/print.txt"
}
r1=$(sha_run); echo "sha256sum: $r1 s"
p1=$(print_run); echo "odcisk: $p1 s"
r2=$(sha_run); echo "sha256sum: $r2 s"
p2=$(print_run); echo "odcisk: $p2 s"
expected=$(cut -d' ' -f1 "$work_dir/sha.txt")
got=$(sed -n 's/^sha256: //p' "$work_dir/print.txt")
[ "$expected" = "$got" ] || { echo "different digests: $got, sha256sum $expected" >&2; exit 1; }
awk -v p1="$p1" -v p2="$p2" -v r1="$r1" -v r2="$r2" 'BEGIN {
    p = p1 < p2 ? p1 : p2
    r = r1 < r2 ? r1 : r2
    printf "odcisk %.3f s, sha256sum %.3f s, stosunek: %.2f (limit 1.5)\n", p, r, p / r
    exit p <= 1.5 * r ? 0 : 1
}'
