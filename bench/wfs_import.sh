#!/usr/bin/env bash
# Web-feature planning import benchmark: generates a saved answer of zone
# polygons in EPSG:2180 (default 50,000 squares of five positions, closing
# position included), then in the same invocation runs
# `kalviron wfs-import --scene-epsg 2178` on it (the answer read, every point
# through one PROJ transformation, outlines, fills and label points made,
# the entities printed by layer) and `cs2cs EPSG:2180 EPSG:2178` on the same
# vertices as text, and checks that the import takes at most 3 times
# cs2cs's wall time.  The same import with `--out ENTITIES.json` (the full
# entity file written as well) is timed and printed beside it, unlimited.
#
#   bench/wfs_import.sh [zones, default 50000]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

zones="${1:-50000}"
bench_work_dir kal-bench-wfs

bench_build kalviron

python3 - "$zones" "$work_dir" <<'PY'
import json, sys
count, folder = int(sys.argv[1]), sys.argv[2]
features, lines = [], []
side = int(count ** 0.5) + 1
for i in range(count):
    x0, y0 = 450000.0 + (i % side) * 40.0, 350000.0 + (i // side) * 40.0
    ring = [[x0, y0], [x0 + 30.0, y0], [x0 + 30.0, y0 + 30.0], [x0, y0 + 30.0], [x0, y0]]
    features.append({"type": "Feature", "properties": {"symbol": "%dMN" % (i + 1), "plan": "Plan"},
                     "geometry": {"type": "Polygon", "coordinates": [ring]}})
    # cs2cs works in EPSG axis order: northing first.
    lines.extend("%.2f %.2f" % (y, x) for x, y in ring)
with open(folder + "/zones.json", "w") as out:
    json.dump({"type": "FeatureCollection", "features": features}, out)
with open(folder + "/plans.json", "w") as out:
    json.dump({"type": "FeatureCollection", "features": []}, out)
with open(folder + "/source.json", "w") as out:
    json.dump({"response_epsg": 2180, "oznaczenie_field": "symbol", "nazwa_field": "plan", "rysunek_field": "rys",
               "gml_link_field": "", "name": "bench"}, out)
with open(folder + "/vertices.txt", "w") as out:
    out.write("\n".join(lines) + "\n")
PY

measure() { # prints "seconds"
    local out="$1"
    shift
    /usr/bin/time -f "%e" -o "$work_dir/time.txt" "$@" >"$out" 2>"$work_dir/stderr.txt" || {
        tail -20 "$work_dir/stderr.txt" >&2
        return 1
    }
    cat "$work_dir/time.txt"
}

export PROJ_NETWORK=OFF
import_s=$(measure /dev/null "$build_dir/tools/kalviron" wfs-import --source "$work_dir/source.json" \
    --scene-epsg 2178 --zones "$work_dir/zones.json" --plans "$work_dir/plans.json")
out_s=$(measure /dev/null "$build_dir/tools/kalviron" wfs-import --source "$work_dir/source.json" \
    --scene-epsg 2178 --zones "$work_dir/zones.json" --plans "$work_dir/plans.json" --out "$work_dir/entities.json")
out_bytes=$(stat -c %s "$work_dir/entities.json")
cs2cs_s=$(measure "$work_dir/cs2cs.txt" cs2cs -f %.3f EPSG:2180 EPSG:2178 "$work_dir/vertices.txt")
vertices=$(wc -l <"$work_dir/vertices.txt")

awk -v n="$zones" -v v="$vertices" -v is="$import_s" -v cs="$cs2cs_s" -v os="$out_s" -v ob="$out_bytes" 'BEGIN {
    ratio = (cs > 0) ? is / cs : 0
    printf "stref: %d, wierzcholkow: %d\n", n, v
    printf "cs2cs EPSG:2180 EPSG:2178:        %6.2f s\n", cs
    printf "kalviron wfs-import:              %6.2f s: %.2f x cs2cs (limit 3)\n", is, ratio
    printf "kalviron wfs-import --out:        %6.2f s (plik encji %.0f MB, bez limitu)\n", os, ob / 1048576
    exit (ratio <= 3) ? 0 : 1
}'
