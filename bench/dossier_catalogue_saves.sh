#!/usr/bin/env bash
# Document saves benchmark: in the project of bench/dossier_catalogue.sh (1,000
# documents, 5,000 files), 200 first saves of new documents, then a new
# version of each; the median and the slowest save of each kind, and the file
# syncs (fsync, fdatasync) per save when strace is there.  The limit: the
# median of each kind under 0.1 s.  Run it on a real disk (TMPDIR), not on a
# tmpfs, where a sync costs nothing.
#
#   TMPDIR=/some/disk/folder bench/dossier_catalogue_saves.sh
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

bench_work_dir kal-bench-saves
if [ "$(stat -f -c %T "$work_dir")" = tmpfs ]; then
    echo "uwaga: $work_dir lezy na tmpfs, synchronizacja nic tu nie kosztuje" >&2
fi
bench_build bench_dossier_catalogue
program="$build_dir/bench/bench_dossier_catalogue"

fresh() {
    rm -rf "$work_dir/run" && mkdir -p "$work_dir/run"
    "$program" "$work_dir/run/projekt.sqlite" "$work_dir/run/seed" seed
}
fresh
out=$("$program" "$work_dir/run/projekt.sqlite" "$work_dir/run/seed" saves)
echo "$out"
if command -v strace >/dev/null; then
    fresh
    strace -f -c -e trace=fsync,fdatasync -o "$work_dir/syncs.txt" \
        "$program" "$work_dir/run/projekt.sqlite" "$work_dir/run/seed" saves >/dev/null
    awk '$NF == "fsync" || $NF == "fdatasync" { n += $4 } END {
        printf "synchronizacje na zapis: %.1f\n", n / 400 }' "$work_dir/syncs.txt"
fi
awk '/mediana/ { sub(",", "", $5); if ($5 + 0 >= 0.1) bad = 1 } END { exit bad }' <<<"$out"
