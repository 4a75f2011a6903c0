#!/usr/bin/env bash
# Full export benchmark: generates a large register file (EGiB, GESUT and
# BDOT500 mixed, presentations included), runs `kalviron export-full` on it
# with the register schemas on one thread (--threads 1, the default of every
# other caller) and on all the machine's cores, checks that both write the
# same files, and checks two limits on the run on all cores:
#   - the export's own work (building and writing the files, without the
#     schema check) at most 2 times the reader's time on the same file;
#   - the schema check at most 1.2 times `xmllint --noout --schema` on the
#     written files it checked (BDOT500 and GESUT).
# Both sides of each comparison are measured in this invocation.
#
#   bench/schema_writer.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it) and the
# register schemas beside the project (SCHEMAS_DIR overrides data/schemas).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
schemas="$schemas_dir"
cores="$(nproc)"
bench_work_dir kal-bench-export

bench_build kalviron bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
file_bytes=$(stat -c %s "$file")

export_with() { # threads output-folder: the timings "read own check total"
    local start end
    start=$(date +%s.%N)
    # Standard output carries the JSON result alone; the console lines and
    # the progress go to standard error.
    "$build_dir/tools/kalviron" --threads "$1" export-full "$file" "$2" bench \
        --xsd-dir "$schemas/registers" --catalog "$schemas/ogc/catalog.xml" --timings \
        >"$work_dir/result-$1.json" 2>"$work_dir/stderr-$1.txt" || {
        tail -20 "$work_dir/stderr-$1.txt" >&2
        exit 1
    }
    end=$(date +%s.%N)
    python3 - "$work_dir/result-$1.json" "$start" "$end" <<'PY'
import json, sys
t = json.load(open(sys.argv[1]))["czasy_s"]
print(t["odczyt"], t["eksport_bez_walidacji"], t["walidacja_xsd"], float(sys.argv[3]) - float(sys.argv[2]))
PY
}

read -r one_read one_own one_check one_total < <(export_with 1 "$work_dir/out-1")
read -r all_read all_own all_check all_total < <(export_with "$cores" "$work_dir/out")

# One thread or all: the same files, but for the time in the signature.
for written in "$work_dir"/out/*.gml; do
    name="$(basename "$written")"
    if ! cmp -s <(sed 's/ Data: [0-9: -]*</ Data: </' "$written") \
                <(sed 's/ Data: [0-9: -]*</ Data: </' "$work_dir/out-1/$name"); then
        echo "$name: --threads 1 i --threads $cores zapisaly rozne pliki" >&2
        exit 1
    fi
done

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

awk -v fb="$file_bytes" -v cores="$cores" -v ls="$lint_s" -v ss="$stream_s" \
    -v r1="$one_read" -v o1="$one_own" -v c1="$one_check" -v t1="$one_total" \
    -v rn="$all_read" -v on="$all_own" -v cn="$all_check" -v tn="$all_total" 'BEGIN {
    own_ratio = (rn > 0) ? on / rn : 0
    check_ratio = (ls > 0) ? cn / ls : 0
    printf "plik: %.1f MB\n", fb / 1048576
    printf "                                       1 watek   %2d watkow\n", cores
    printf "odczyt (drawing_loader):               %7.2f s %7.2f s\n", r1, rn
    printf "eksport bez walidacji (budowa, zapis): %7.2f s %7.2f s\n", o1, on
    printf "walidacja XSD w eksporcie:             %7.2f s %7.2f s\n", c1, cn
    printf "calosc (proces kalviron):              %7.2f s %7.2f s\n", t1, tn
    printf "eksport bez walidacji = %.2f x odczyt (%d watkow, limit 2); przy 1 watku %.2f x\n", own_ratio, cores, (r1 > 0) ? o1 / r1 : 0
    printf "xmllint --noout --schema:              %.2f s; walidacja = %.2f x xmllint (limit 1.2)\n", ls, check_ratio
    printf "xmllint --stream --noout --schema:     %.2f s; walidacja = %.2f x (dla porownania)\n", ss, (ss > 0) ? cn / ss : 0
    exit (own_ratio <= 2 && check_ratio <= 1.2) ? 0 : 1
}'
