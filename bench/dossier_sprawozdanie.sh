#!/usr/bin/env bash
# Technical report benchmark: the shipped report template grown to 400 table
# rows (each with placeholders and an alternative "LUB" line), a project
# with 300 change-list documents; in one run, the report's generation
# (bench_dossier_sprawozdanie, the second of two calls) against `unzip -p` of
# the template's word/document.xml into `xmllint --noout`; the limit: the
# report at most 5 times that pipeline.
#
#   bench/dossier_sprawozdanie.sh
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it); inputs go
# to a scratch folder under TMPDIR, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

bench_work_dir kal-sprawozdanie
bench_build bench_dossier_sprawozdanie kal_dossier_core_templates

template="$work_dir/sprawozdanie_techniczne.docx"
python3 - "$build_dir"/dossier_core/szablony/operat/sprawozdanie_techniczne.docx "$template" <<'PY'
import sys, zipfile
source, target = sys.argv[1:3]
with zipfile.ZipFile(source) as z:
    parts = [(i, z.read(i.filename)) for i in z.infolist()]
parts_rows = dict((i.filename, d) for i, d in parts)["word/document.xml"].count(b"<w:tr>")
rows = []
for n in range(400 - parts_rows):
    rows.append(
        '<w:tr><w:tc><w:tcPr><w:tcW w:w="2600" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>Pozycja %d</w:t></w:r></w:p></w:tc>'
        '<w:tc><w:tcPr><w:tcW w:w="6772" w:type="dxa"/><w:gridSpan w:val="3"/></w:tcPr>'
        '<w:p><w:r><w:t>{{ kierownik }}, {obreb}, {{ id_zgloszenia }} nr %d</w:t></w:r></w:p>'
        '<w:p><w:r><w:t>{LUB}</w:t></w:r></w:p></w:tc></w:tr>' % (n, n))
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
    for info, data in parts:
        if info.filename == "word/document.xml":
            data = data.replace(b"</w:tbl>", "".join(rows).encode() + b"</w:tbl>", 1)
        out.writestr(info, data)
PY
echo "wiersze szablonu: $(unzip -p "$template" word/document.xml | grep -o '<w:tr>' | wc -l)"

start=$(date +%s.%N)
unzip -p "$template" word/document.xml | xmllint --noout -
end=$(date +%s.%N)
reference=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
echo "unzip -p | xmllint --noout: $reference s"

result=$("$build_dir/bench/bench_dossier_sprawozdanie" "$template" "$work_dir")
echo "$result"
report=$(echo "$result" | awk '/^drugie:/ { print $2 }')
awk -v r="$report" -v x="$reference" 'BEGIN {
    printf "sprawozdanie / xmllint: %.2f (limit 5)\n", r / x
    exit (r > 5 * x) ? 1 : 0
}'
