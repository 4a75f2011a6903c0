#!/usr/bin/env bash
# Document catalogue benchmark: a SQLite project of 1,000 documents (300 of
# the three types searched by name, their files lost, their content in the
# row) and 5,000 files in its folders.  materializuj_dokumenty_projektu moves
# the project's content into its folder, searching the folders by name for
# the 300; python3's difflib scores the same name pairs the search scores, in
# the same run; the limit: the whole move at most 1.5 times difflib's scoring.
#
#   bench/dossier_catalogue.sh
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

command -v python3 >/dev/null || { echo "python3 is missing" >&2; exit 1; }
bench_work_dir kal-bench-catalogue

bench_build bench_dossier_catalogue
program="$build_dir/bench/bench_dossier_catalogue"

"$program" "$work_dir/seed.sqlite" "$work_dir/seed" seed
"$program" "$work_dir/seed.sqlite" "$work_dir/seed" pairs "$work_dir/pairs.tsv"

difflib_run() {
    python3 - "$work_dir/pairs.tsv" <<'PY'
import difflib, sys, time
with open(sys.argv[1], encoding="utf-8") as handle:
    pairs = [line.rstrip("\n").split("\t") for line in handle]
start = time.perf_counter()
for a, f in pairs:
    difflib.SequenceMatcher(None, a, f).ratio()
print(f"{time.perf_counter() - start:.3f}")
PY
}
store_run() {
    # A fresh copy of the seeded project each time, outside the timing.
    rm -rf "$work_dir/run" && mkdir -p "$work_dir/run"
    cp -a "$work_dir/seed" "$work_dir/run/seed"
    cp "$work_dir/seed.sqlite" "$work_dir/run/projekt.sqlite"
    sqlite3_path="$work_dir/run/projekt.sqlite"
    python3 - "$sqlite3_path" "$work_dir/run/seed" <<'PY'
import sqlite3, sys
with sqlite3.connect(sys.argv[1]) as connection:
    connection.execute("UPDATE projekty SET folder_path = ?", (sys.argv[2],))
PY
    local out
    out=$("$program" "$sqlite3_path" "$work_dir/run/seed" run)
    echo "$out" >&2
    sed -n 's/^materialize: \([0-9.]*\) s$/\1/p' <<<"$out"
}
# Each side runs twice, in turns, and its faster run counts: the machine may
# be busy with other work.
d1=$(difflib_run); echo "difflib: $d1 s"
s1=$(store_run); echo "materializuj_dokumenty_projektu: $s1 s"
d2=$(difflib_run); echo "difflib: $d2 s"
s2=$(store_run); echo "materializuj_dokumenty_projektu: $s2 s"
awk -v s1="$s1" -v s2="$s2" -v d1="$d1" -v d2="$d2" 'BEGIN {
    s = s1 < s2 ? s1 : s2
    r = d1 < d2 ? d1 : d2
    printf "materializuj_dokumenty_projektu %.3f s, difflib %.3f s, stosunek: %.2f (limit 1.5)\n", s, r, s / r
    exit (s <= 1.5 * r) ? 0 : 1
}'
