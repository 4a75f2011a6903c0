#!/usr/bin/env bash
# Collision-index benchmark: 5,000 and 50,000 alternating collision tests and
# registrations (bench_window_cutter_label_index) in one process; fails when
# the long run takes more than 15 times the short one.
#
#   bench/window_cutter_label_index.sh [short steps] [long steps]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

bench_build bench_window_cutter_label_index
"$build_dir/bench/bench_window_cutter_label_index" "${1:-5000}" "${2:-50000}"
