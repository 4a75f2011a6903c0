#!/usr/bin/env bash
# Enrichment benchmark: generates the large register file of the
# drawing_loader benchmark and runs bench_feature_bridge_enrich on it: the
# read, then every area of the converted objects re-enriched, timed in the
# same invocation; fails when the enrichment takes more than 2 times the read.
#
#   bench/feature_bridge_enrich.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
bench_work_dir kal-bench-enrich

bench_build bench_feature_bridge_enrich bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
"$build_dir/bench/bench_feature_bridge_enrich" "$file"
