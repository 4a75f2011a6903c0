#!/usr/bin/env bash
# Template validation benchmark: generates a large register file
# (bench_register_gml_generator --lifecycle), times `xmllint --noout --huge
# --schema` of the register schema on it, then validates it once with a
# template of 50 controls (rule functions and rule expressions) and the same
# schema check (bench_conformance_runner_validate), in the same invocation:
# both as whole processes by their wall time, each the best of ROUNDS runs
# (default 5) taken in turn.  Exits non-zero when the validation takes more
# than 2 times xmllint's time.
#
#   bench/conformance_runner.sh [size in MB, default 100] [register type, default GESUT]
#
# Uses an optimised build in build/bench (BUILD_DIR overrides it) and the
# register schemas of SCHEMAS_DIR (default data/schemas).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

size_mb="${1:-100}"
type="${2:-GESUT}"
schemas="$schemas_dir"
bench_work_dir

bench_build bench_conformance_runner_validate bench_register_gml_generator

file="$work_dir/register.gml"
"$build_dir/bench/bench_register_gml_generator" "$size_mb" "$file" --lifecycle
file_bytes=$(stat -c %s "$file")

# 50 controls: 40 rule expressions over the classes of the file and 10 rule functions.
expressions=(
    "EGB_DzialkaEwidencyjna|NOT regexp_match(idDzialki, '[0-9]{6}_[0-9][.][0-9]{4}[.][0-9]+(/[0-9]+)?\$')"
    "EGB_DzialkaEwidencyjna|poleEwidencyjne > 1 OR poleEwidencyjne <= 0"
    "EGB_DzialkaEwidencyjna|dokladnoscReprezentacjiPola NOT IN ('1', '2', '3')"
    "EGB_DzialkaEwidencyjna|geometry_type(\$geometry) <> 'Polygon'"
    "EGB_DzialkaEwidencyjna|idDzialki IS NULL"
    "EGB_Budynek|rodzajWgKST NOT IN ('101', '102', '110', '121', '122', '123')"
    "EGB_Budynek|liczbaKondygnacjiNadziemnych > 30"
    "EGB_Budynek|geometry_type(\$geometry) IN ('Line', 'MultiLine', 'Point')"
    "EGB_Budynek|idBudynku IS NULL OR NOT regexp_match(idBudynku, '[0-9]{6}_')"
    "EGB_Budynek|try(liczbaKondygnacjiPodziemnych, '0') <> '0'"
    "EGB_PunktGraniczny|sposobPozyskania IS NULL"
    "EGB_PunktGraniczny|rodzajStabilizacji NOT IN ('1', '2', '3', '4')"
    "EGB_PunktGraniczny|spelnienieWarunkowDokl <> '1'"
    "EGB_PunktGraniczny|geometry_type(\$geometry) <> 'Point'"
    "EGB_PunktGraniczny|NOT regexp_match(idPunktu, '[0-9]{6}_[0-9][.][0-9]{4}[.]')"
    "GES_Rzedna|rzednaGory > 300 OR rzednaDolu < 0"
    "GES_Rzedna|rzednaGory IS NULL AND rzednaDolu IS NULL AND rzedna IS NULL"
    "GES_Rzedna|geometry_type(\$geometry) <> 'Point'"
    "GES_Rzedna|zrodlo IS NOT NULL AND zrodlo NOT IN ('O', 'A', 'D', 'F', 'M', 'B', 'K', 'I', 'X')"
    "GES_UrzadzeniaSiecKanalizacyjna|rodzajUrzadzenia NOT IN ('s', 'w', 'k', 'o', 'p', 'r')"
    "GES_UrzadzeniaSiecKanalizacyjna|zrodlo = ''"
    "GES_UrzadzeniaSiecKanalizacyjna|geometry_type(\$geometry) = 'Line'"
    "GES_UrzadzeniaSiecKanalizacyjna|status IS NOT NULL AND status NOT IN ('i', 'p')"
    "GES_PrzewodWodociagowy|srednica < 20 OR srednica > 2000"
    "GES_PrzewodWodociagowy|zrodlo NOT IN ('O', 'A', 'D', 'F', 'M', 'B', 'K', 'I', 'X')"
    "GES_PrzewodWodociagowy|status != 'i' AND status != 'p'"
    "GES_PrzewodWodociagowy|geometry_type(\$geometry) NOT IN ('Line', 'MultiLine')"
    "GES_PrzewodWodociagowy|wladajacy IS NULL OR regexp_match(wladajacy, '\\\\s')  AND eksploatacja IS NULL"
    "GES_PrzewodKanalizacyjny|srednica < 100"
    "GES_PrzewodKanalizacyjny|zrodlo IS NULL OR status IS NULL"
    "GES_PrzewodKanalizacyjny|eksploatacja NOT IN ('c', 'n', 'l')"
    "GES_PrzewodKanalizacyjny|geometry_type(\$geometry) = 'Point'"
    "OT_Budowle|rodzajBudowli NOT IN ('t', 'm', 'p', 'd', 'i')"
    "OT_Budowle|zrodlo IS NULL"
    "OT_Budowle|geometry_type(\$geometry) <> 'Polygon'"
    "OT_Budowle|rodzajBudowli='d' and geometry_type(\$geometry)=Line"
    "OT_Ogrodzenia|rodzajOgrodzenia NOT IN ('o', 'b', 'f', 'm', 'p')"
    "OT_Ogrodzenia|geometry_type(\$geometry) NOT IN ('Line', 'MultiLine')"
    "OT_Ogrodzenia|zrodlo IS NULL OR NOT regexp_match(zrodlo, '[OADFMBKIX]')"
    "OT_Ogrodzenia|NOT (zrodlo = 'O' OR zrodlo = 'D')"
)
rules=(
    "GES_PrzewodWodociagowy|kontrolaGeometriiGML_luki()"
    "OT_Wody|kontrolaGeometriaOtWody()"
    "OT_Wody|kontrolaGeometriaOtWody2()"
    "OT_ObiektTrwaleZwiazanyZBudynkami|KontrolaAtrybutuGeometriaBudynek()"
    "OT_Schody|KontrolaGeometriaSchody()"
    "EGB_DzialkaEwidencyjna|KontrolaAtrybutuKlasouzytek()"
    "EGB_DzialkaEwidencyjna|KontrolaAtrybutuKlasouzytek2()"
    "EGB_DzialkaEwidencyjna|KontrolaAtrybutuKlasouzytek3()"
    "EGB_DzialkaEwidencyjna|KontrolaAtrybutuKlasouzytek4()"
    "EGB_DzialkaEwidencyjna|KontrolaAtrybutuKlasouzytek6()"
)
json_text() { sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' <<< "$1"; }
{
    echo '{"version": "bench", "controls": ['
    n=0
    for entry in "${expressions[@]}" "${rules[@]}"; do
        n=$((n + 1))
        typ=QgsExpression
        [ "$n" -gt "${#expressions[@]}" ] && typ=pythonFunction
        [ "$n" -gt 1 ] && echo ','
        printf '{"id": "k%02d", "name": "k%02d", "gml_class": "%s", "error_phrase": "blad", "parameter": {"typ": "%s", "sql": "%s"}}' \
            "$n" "$n" "${entry%%|*}" "$typ" "$(json_text "${entry#*|}")"
    done
    echo ']}'
} > "$work_dir/template.json"

xsd="$schemas/registers/$type.XSD"
catalog="$(realpath "$schemas/ogc/catalog.xml")"
# Both sides are timed the same way: the wall time of the whole process
# (start, schema compile, parse, check, freeing the tree, exit), by
# /usr/bin/time, each the best of ROUNDS runs (default 5) taken in turn, so
# that a busy machine slows both alike.
rounds="${ROUNDS:-5}"
best() { awk -v a="$1" -v b="$2" 'BEGIN {print (a == "" || b < a) ? b : a}'; }
lint_s=""; validate_s=""; lint_all=""; validate_all=""
for round in $(seq "$rounds"); do
    XML_CATALOG_FILES="$catalog" /usr/bin/time -f "%e %M" -o "$work_dir/lint.txt" \
        xmllint --noout --huge --nonet --schema "$xsd" "$file" > /dev/null 2> "$work_dir/lint_errors.txt" || true
    # time reports the exit status first when xmllint finds the file invalid.
    read -r s lint_kib < <(tail -n 1 "$work_dir/lint.txt")
    lint_s=$(best "$lint_s" "$s"); lint_all="$lint_all $s"
    /usr/bin/time -f "%e %M" -o "$work_dir/validate_time.txt" \
        "$build_dir/bench/bench_conformance_runner_validate" "$file" "$work_dir/template.json" "$type" \
        "$schemas/registers" "$catalog" > "$work_dir/validate.txt"
    read -r s validate_kib < <(tail -n 1 "$work_dir/validate_time.txt")
    validate_s=$(best "$validate_s" "$s"); validate_all="$validate_all $s"
done
lint_errors=$(grep -c "validity error" "$work_dir/lint_errors.txt" || true)
grep -v '^validate_s' "$work_dir/validate.txt"
echo "xmllint, kolejne przebiegi [s]:$lint_all"
echo "walidacja, kolejne przebiegi [s]:$validate_all"

awk -v fb="$file_bytes" -v ls="$lint_s" -v lk="$lint_kib" -v le="$lint_errors" -v vs="$validate_s" -v vk="$validate_kib" \
    -v t="$type" -v n="$rounds" 'BEGIN {
    ratio = (ls > 0) ? vs / ls : 0
    printf "plik: %.1f MB, schemat %s\n", fb / 1048576, t
    printf "xmllint --noout --schema (najlepszy z %d):  %6.2f s, %5.0f MB szczytowo, %d bledow\n", n, ls, lk / 1024, le
    printf "walidacja, 50 kontroli (najlepszy z %d): %6.2f s: %.2f x xmllint (limit 2), %5.0f MB szczytowo\n", n, vs, ratio, vk / 1024
    exit (ratio <= 2) ? 0 : 1
}'
