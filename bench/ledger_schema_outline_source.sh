#!/usr/bin/env bash
# Base GML source question benchmark: generates the large register file of
# the reader benchmark, then runs bench_ledger_schema_outline_source on it
# and two copies of it: decyzja_zrodla against sha256sum of the three files
# in the same run (at most 1.5 times), its memory not growing with the files.
#
#   bench/ledger_schema_outline_source.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-source

bench_build bench_ledger_schema_outline_source bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_ledger_schema_outline_source" "$file" "$work_dir"
