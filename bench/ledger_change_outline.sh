#!/usr/bin/env bash
# Drawing analysis benchmark of the cadastral update planner: generates the
# large register file of the reader benchmark, then runs
# bench_ledger_change_outline_analysis on it, which times drawing_loader's
# read and, in the same run, analizuj_bg over the drawing import's entities
# of that file with 1% of its parcels, buildings and boundary points moved
# 0.5 m and 1,000 new points repeating designations, and fails when the
# analysis takes more than 1 times the read.
#
#   bench/ledger_change_outline.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-planner

bench_build bench_ledger_change_outline_analysis bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_ledger_change_outline_analysis" "$file"
