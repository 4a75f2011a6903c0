#!/usr/bin/env bash
# Plan building and answer carrying benchmark of the cadastral update
# planner: generates the large register file of the reader benchmark, then
# runs bench_ledger_change_outline_plan on it, which edits the drawing
# import's entities of that file as bench/ledger_change_outline.sh does,
# times analizuj_bg over them and, in the same run, the rebuild of a fully
# answered plan (zbuduj_plan, dziedzicz_odpowiedzi from the answered plan,
# sprawdz_odpowiedz of every answer), and fails when the rebuild takes more
# than 0.2 times the analysis or an answer does not follow.
#
#   bench/ledger_change_outline_plan.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-plan

bench_build bench_ledger_change_outline_plan bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_ledger_change_outline_plan" "$file"
