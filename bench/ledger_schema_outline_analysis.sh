#!/usr/bin/env bash
# Export analysis benchmark: generates the large register file of the reader
# benchmark, then runs bench_ledger_schema_outline_analysis on it, which
# edits the drawing import's entities of that file as the planner benchmarks
# do (1% of the parcels, buildings and boundary points moved) and, in the
# same run, times the eight EGiB choice lists alone and analiza_eksportu;
# it fails when the analysis takes more than 1.2 times the lists.
#
#   bench/ledger_schema_outline_analysis.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-export-analysis

bench_build bench_ledger_schema_outline_analysis bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_ledger_schema_outline_analysis" "$file"
