#!/usr/bin/env bash
# Document store benchmark: a SQLite project of COUNT documents of SIZE_MB
# each in dokument_pdf (default 200 of 5 MB), every one fetched by the
# store (length first, then the column) and materialised into the project
# folder, against sqlite3's own writefile() of the same blobs in the same
# run; the limit: the store at most 2 times sqlite3.
#
#   bench/dossier_store.sh [COUNT [SIZE_MB]]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it) and the
# Debian sqlite3 command.  Needs about 3 times COUNT x SIZE_MB of free disk.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

count="${1:-200}"
size_mb="${2:-5}"
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
bench_work_dir kal-bench-store

bench_build bench_dossier_store

db="$work_dir/projekt.sqlite"
folder="$work_dir/projekt"
mkdir -p "$folder" "$work_dir/writefile"
"$build_dir/bench/bench_dossier_store" "$db" "$folder" seed "$count" "$size_mb"
awk -v b="$(stat -c %s "$db")" 'BEGIN { printf "baza: %.1f MB\n", b / 1048576 }'

# sqlite3: the same blobs written out by the database's own shell.
start=$(date +%s.%N)
sqlite3 "$db" "SELECT writefile('$work_dir/writefile/' || id || '.pdf', dokument_pdf) FROM operat_dokumenty" >/dev/null
end=$(date +%s.%N)
reference=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
echo "sqlite3 writefile: $reference s"
rm -rf "$work_dir/writefile"

store_out=$("$build_dir/bench/bench_dossier_store" "$db" "$folder" run)
echo "$store_out"
store=$(sed -n 's/^store: \([0-9.]*\) s$/\1/p' <<<"$store_out")
files=$(find "$folder" -type f -name '*.pdf' | wc -l)
echo "pliki w folderze projektu: $files"
awk -v s="$store" -v r="$reference" 'BEGIN {
    printf "stosunek: %.2f (limit 2)\n", s / r
    exit (s <= 2 * r) ? 0 : 1
}'
