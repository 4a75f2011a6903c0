#!/usr/bin/env bash
# Versioned differential export benchmark: generates a large register file
# (EGiB, GESUT and BDOT500 mixed), makes the drawing entities of it as the
# drawing import makes them, changes 1% of the objects (one vertex moved by
# 0.5 m), adds 0.1% new ones and deletes 0.1%, then runs `kalviron
# export-diff` of all three registers against the file (source snapshot
# hydration and the schema check included) and, in the same invocation, the
# reader of the file (`kalviron read`).  Limits:
#   - the export's wall time at most 3 times the reader's;
#   - the export's peak memory at most 2 times the reader's.
#
#   bench/delta_publisher_export.sh [size in MB, default 100]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it) and the
# register schemas beside the project (SCHEMAS_DIR overrides ../shared/schemas).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
schemas="${SCHEMAS_DIR:-../shared/schemas}"
bench_work_dir kal-bench-diff

bench_build kalviron bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file"
kalviron="$build_dir/tools/kalviron"
"$kalviron" --threads 1 entities "$file" --out "$work_dir/entities.json" >/dev/null 2>&1

python3 - "$work_dir/entities.json" "$work_dir/changed.json" <<'PY'
import copy, json, sys
data = json.load(open(sys.argv[1]))
objects = [e for e in data["entities"] if e.get("gml_code") and e.get("gml_status") == "from_gml"
           and e.get("entity_type") not in ("TEXT", "MTEXT") and not e.get("is_decoration")
           and len(e.get("points") or []) > 1]
step = 100
added = []
for i, ent in enumerate(objects):
    if i % step == 0:  # 1% modified: the first vertex moved by 0.5 m
        ent["points"][0][0] += 0.5
        ent["gml_status"] = "modified"
    elif i % 1000 == 1:  # 0.1% deleted
        ent["gml_status"] = "deleted"
    elif i % 1000 == 2 and ent.get("gml_code") != "EGDE":
        # 0.1% new: a copy beside it without identity.  Not of a parcel: a new
        # parcel needs its own land register unit and location, and the export
        # would stop with that error before writing anything.
        new = copy.deepcopy(ent)
        new["points"] = [[x + 3.0, y + 3.0] for x, y in new["points"]]
        new["gml_status"] = "new"
        for key in ("gml_local_id", "gml_version_id", "gml_start_obiekt"):
            new[key] = ""
        new["gml_original_attributes"] = {}
        new["gml_original_points"] = []
        added.append(new)
data["entities"].extend(added)
json.dump(data, open(sys.argv[2], "w"))
PY

measure() { # prints "seconds peak_kib"
    /usr/bin/time -f "%e %M" -o "$work_dir/time.txt" "$@" >"$work_dir/stdout.txt" 2>"$work_dir/stderr.txt" || {
        tail -20 "$work_dir/stderr.txt" >&2
        tail -20 "$work_dir/stdout.txt" >&2
        exit 1
    }
    tail -1 "$work_dir/time.txt"
}

read -r read_s read_kib < <(measure "$kalviron" --threads 1 read "$file")
mkdir -p "$work_dir/out"
# The export's exit code tells the result (1 for errors or schema findings
# in edited objects, which the generated data may hold); they are printed.
/usr/bin/time -f "%e %M" -o "$work_dir/time.txt" "$kalviron" --threads 1 export-diff "$work_dir/changed.json" \
    "$file" "$work_dir/out" bench --registers EGIB,BDOT500,GESUT --xsd-dir "$schemas/registers" \
    --catalog "$schemas/ogc/catalog.xml" >"$work_dir/export.txt" 2>"$work_dir/stderr.txt" || true
read -r export_s export_kib < <(tail -1 "$work_dir/time.txt")
grep -E "^(bledy|pliki|nowe|zmodyfikowane|usuniete):" "$work_dir/export.txt" | cut -c1-400 || true
grep -E "^ostrzezenia:" "$work_dir/export.txt" | cut -c1-300 | head -5 || true

echo "register file: $(( $(stat -c %s "$file") / 1048576 )) MB"
echo "read:        ${read_s} s, ${read_kib} KiB"
echo "export-diff: ${export_s} s, ${export_kib} KiB ($(ls "$work_dir/out" | tr '\n' ' '))"
python3 - "$read_s" "$read_kib" "$export_s" "$export_kib" <<'PY'
import sys
read_s, read_kib, export_s, export_kib = map(float, sys.argv[1:])
ok = export_s <= 3 * read_s and export_kib <= 2 * read_kib
print(f"time ratio {export_s / read_s:.2f} (limit 3), memory ratio {export_kib / read_kib:.2f} (limit 2)")
sys.exit(0 if ok else 1)
PY
