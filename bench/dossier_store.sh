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
# Debian sqlite3 command.  The store runs with the allocator's defaults;
# KAL_BENCH_WARM_HEAP=1 (never set here) measures it with a heap that keeps
# freed memory.  Needs about 3 times COUNT x SIZE_MB of free disk.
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

# Each side runs twice, in turns, and its faster run counts: the machine may
# be busy with other work.
writefile_run() {
    # sqlite3: the same blobs written out by the database's own shell (the
    # stand-in keeps content columns in the side table operat_dokumenty_tresc).
    mkdir -p "$work_dir/writefile"
    local start end
    start=$(date +%s.%N)
    sqlite3 "$db" "SELECT writefile('$work_dir/writefile/' || id || '.pdf', dokument_pdf) FROM operat_dokumenty_tresc" >/dev/null
    end=$(date +%s.%N)
    rm -rf "$work_dir/writefile"
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
store_run() {
    # Back to content held in the database only, outside the timing.
    rm -rf "$folder" && mkdir -p "$folder"
    sqlite3 "$db" "UPDATE operat_dokumenty SET plik_path = NULL, storage_type = 'blob'"
    local out
    out=$("$build_dir/bench/bench_dossier_store" "$db" "$folder" run)
    echo "$out" >&2
    sed -n 's/^store: \([0-9.]*\) s$/\1/p' <<<"$out"
}
w1=$(writefile_run); echo "sqlite3 writefile: $w1 s"
s1=$(store_run); echo "store: $s1 s"
w2=$(writefile_run); echo "sqlite3 writefile: $w2 s"
s2=$(store_run); echo "store: $s2 s"
files=$(find "$folder" -type f -name '*.pdf' | wc -l)
echo "pliki w folderze projektu: $files"
awk -v s1="$s1" -v s2="$s2" -v w1="$w1" -v w2="$w2" -v files="$files" -v count="$count" 'BEGIN {
    s = s1 < s2 ? s1 : s2
    r = w1 < w2 ? w1 : w2
    printf "store %.3f s, sqlite3 writefile %.3f s, stosunek: %.2f (limit 2)\n", s, r, s / r
    exit (s <= 2 * r && files == count) ? 0 : 1
}'
