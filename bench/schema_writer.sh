#!/usr/bin/env bash
# Full export benchmark: generates a large register file (EGiB, GESUT and
# BDOT500 mixed, presentations included), runs `kalviron export-full` on it
# with the register schemas, and checks two limits:
#   - the export's own work (building and writing the files, without the
#     schema check) at most 2 times the reader's time on the same file;
#   - the schema check at most 1.2 times `xmllint --noout --schema` on the
#     written files it checked (BDOT500 and GESUT).
# Both sides of each comparison are measured in this invocation.
#
#   bench/schema_writer.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it) and the
# register schemas beside the project (SCHEMAS_DIR overrides ../shared/schemas).
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb="${1:-100}"
build_dir="${BUILD_DIR:-build/bench}"
schemas="${SCHEMAS_DIR:-../shared/schemas}"
work_dir="$(mktemp -d "${TMPDIR:-/tmp}/kal-bench-export.XXXXXX")"
trap 'rm -rf "$work_dir"' EXIT

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_BUILD_BENCH=ON \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG -Wno-maybe-uninitialized -Wno-restrict" \
    -DKAL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target kalviron bench_register_gml_generator >/dev/null

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
file_bytes=$(stat -c %s "$file")

"$build_dir/tools/kalviron" export-full "$file" "$work_dir/out" bench \
    --xsd-dir "$schemas/registers" --catalog "$schemas/ogc/catalog.xml" --timings \
    >"$work_dir/export.txt" 2>"$work_dir/stderr.txt" || {
    cat "$work_dir/stderr.txt" >&2
    tail -20 "$work_dir/export.txt" >&2
    exit 1
}
# The JSON result follows the console lines.
sed -n '/^{/,$p' "$work_dir/export.txt" >"$work_dir/result.json"

read -r read_s own_s check_s < <(python3 - "$work_dir/result.json" <<'EOF'
import json, sys
t = json.load(open(sys.argv[1]))["czasy_s"]
print(t["odczyt"], t["eksport_bez_walidacji"], t["walidacja_xsd"])
EOF
)

# xmllint in tree mode (the reference), and in stream mode for comparison:
# on a file with many findings libxml2's tree-mode error reporting walks the
# preceding siblings of each failing element, so its time grows with the
# square of the findings.
lint_time() { # mode: "" or "--stream"
    local total=0 start end written
    for register in BDOT500 GESUT; do
        written="$work_dir/out/bench-$register.gml"
        [ -f "$written" ] || continue
        start=$(date +%s.%N)
        XML_CATALOG_FILES="$schemas/ogc/catalog.xml" xmllint --nonet --noout $1 \
            --schema "$schemas/registers/$register.XSD" "$written" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        total=$(awk -v a="$total" -v s="$start" -v e="$end" 'BEGIN { print a + (e - s) }')
    done
    echo "$total"
}
stream_s=$(lint_time --stream)
lint_s=$(lint_time "")

awk -v fb="$file_bytes" -v rs="$read_s" -v os="$own_s" -v cs="$check_s" -v ls="$lint_s" -v ss="$stream_s" 'BEGIN {
    own_ratio = (rs > 0) ? os / rs : 0
    check_ratio = (ls > 0) ? cs / ls : 0
    printf "plik: %.1f MB\n", fb / 1048576
    printf "odczyt (drawing_loader):               %.2f s\n", rs
    printf "eksport bez walidacji (budowa, zapis): %.2f s = %.2f x odczyt (limit 2)\n", os, own_ratio
    printf "walidacja XSD w eksporcie:             %.2f s\n", cs
    printf "xmllint --noout --schema:              %.2f s; walidacja = %.2f x xmllint (limit 1.2)\n", ls, check_ratio
    printf "xmllint --stream --noout --schema:     %.2f s; walidacja = %.2f x (dla porownania)\n", ss, (ss > 0) ? cs / ss : 0
    exit (own_ratio <= 2 && check_ratio <= 1.2) ? 0 : 1
}'
