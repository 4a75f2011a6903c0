#!/usr/bin/env bash
# Point conversion benchmark: 1,000,000 PL-2000 zone 6 points (EPSG:2177) to
# PUWG 1965 zone II (EPSG:2172) through the shift grid method (a synthetic
# grid of the right size, written sparsely) with `kalviron puwg`, and, as the
# reference in the same run, `cs2cs EPSG:2177 EPSG:2172` on the same text.
# Each is timed as a whole process, text in and out, median of 3; the script
# fails when kalviron converts fewer than half the points per second that
# cs2cs does.
#
#   bench/grid_shift_tuning.sh [points, default 1000000]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

points="${1:-1000000}"
bench_work_dir

bench_build kalviron
kalviron="$build_dir/tools/kalviron"
command -v cs2cs >/dev/null || { echo "cs2cs missing (scripts/install-deps installs proj-bin)" >&2; exit 1; }

# The synthetic grid: zeros, with small ETRF2000 and Pulkovo shifts written
# into every node of rows 100-450 (50-53.5 N) of columns 250-560 (16.5-19.6 E).
grid="$work_dir/PL_grid_001.bin"
truncate -s 19635872 "$grid"
perl -e '
    open(my $fh, "+<", $ARGV[0]) or die "grid: $!";
    binmode $fh;
    for my $row (100 .. 450) {
        my $band = "";
        for my $col (250 .. 560) {
            my $a = ($row * 7 + $col * 3) % 50 * 20;
            my $b = ($row * 5 + $col * 11) % 50 * 20;
            $band .= pack("l<8", 0, 0, 0, $a, $b, 0, 120000 + $a * 10, 90000 + $b * 10);
        }
        seek($fh, ($row * 1021 + 250) * 32, 0) or die "seek: $!";
        print $fh $band;
    }
    close($fh) or die "grid: $!";
' "$grid"
[ "$(stat -c %s "$grid")" -eq 19635872 ] || { echo "grid of the wrong size" >&2; exit 1; }

awk -v n="$points" 'BEGIN { srand(20261227);
    for (i = 0; i < n; i++) printf "%.3f %.3f\n", 5600000 + rand() * 300000, 6420000 + rand() * 160000 }' \
    > "$work_dir/points_ne.txt"
# cs2cs takes its input in the axis order of the EPSG definitions: northing first for 2177.
cp "$work_dir/points_ne.txt" "$work_dir/points_cs2cs.txt"

export KALVIRON_PL_GRID_001="$grid" PROJ_NETWORK=OFF
"$kalviron" puwg --status | grep -q '"method": "siatka_gugik"' || { echo "grid not used" >&2; exit 1; }

time_run() { # prints the wall seconds of one run of "$@"
    local start end
    start=$(date +%s.%N)
    "$@" > "$work_dir/out.txt"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

k=(); c=()
for _ in 1 2 3; do
    k+=("$(time_run "$kalviron" puwg 2177 2172 --local-adjustment off "$work_dir/points_ne.txt")")
    [ "$(wc -l < "$work_dir/out.txt")" -eq "$points" ] || { echo "kalviron wrote too few lines" >&2; exit 1; }
    c+=("$(time_run cs2cs -f %.4f EPSG:2177 EPSG:2172 "$work_dir/points_cs2cs.txt")")
    [ "$(wc -l < "$work_dir/out.txt")" -eq "$points" ] || { echo "cs2cs wrote too few lines" >&2; exit 1; }
done
km=$(median "${k[@]}"); cm=$(median "${c[@]}")
krate=$(echo "$points / $km" | bc -l); crate=$(echo "$points / $cm" | bc -l)
printf 'kalviron puwg (grid): %.2f s (runs %s), %.0f points/s\n' "$km" "${k[*]}" "$krate"
printf 'cs2cs:                %.2f s (runs %s), %.0f points/s\n' "$cm" "${c[*]}" "$crate"
printf 'time kalviron/cs2cs:  %.2f (limit 2)\n' "$(echo "$km / $cm" | bc -l)"
if [ "$(echo "$km > 2 * $cm" | bc -l)" -eq 1 ]; then
    echo "kalviron puwg is more than 2 times slower than cs2cs" >&2
    exit 1
fi
