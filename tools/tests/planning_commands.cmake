# kalviron planning and kalviron wfs-import on hand-written files: a planning
# GML file by layer with its summary and links; a zone and a plan
# collection, an empty pair, a body that is not JSON, one that is JSON but
# no FeatureCollection, one nested past the limit and one with NaN; a
# planning file of 3-D positions and one with "nan"; an answer system that
# no transformation reaches.
#
#   cmake -DKALVIRON=... -DWORK_DIR=... -P planning_commands.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")

set(plan "${WORK_DIR}/plan.gml")
file(WRITE "${plan}" [=[<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" gml:id="FC">
  <gml:featureMember><app:AktPlanowaniaPrzestrzennego gml:id="AKT-1"><app:tytul>Plan Centrum</app:tytul>
    <app:zasiegPrzestrzenny><gml:Polygon gml:id="P1" srsName="EPSG:2177"><gml:exterior><gml:LinearRing>
      <gml:posList>5500000 6500000 5500000 6500100 5500100 6500100 5500100 6500000 5500000 6500000</gml:posList>
    </gml:LinearRing></gml:exterior></gml:Polygon></app:zasiegPrzestrzenny>
    <app:rysunek xlink:href="http://mpzp.example/rysunek.png"/><app:rysunek xlink:href="http://mpzp.example/PLAN.GML"/>
  </app:AktPlanowaniaPrzestrzennego></gml:featureMember>
  <gml:featureMember><app:StrefaPlanistyczna gml:id="S-1"><app:oznaczenie>1MN</app:oznaczenie>
    <app:geometria><gml:Polygon gml:id="P2"><gml:exterior><gml:LinearRing>
      <gml:posList>5500000 6500000 5500000 6500010 5500010 6500010 5500010 6500000 5500000 6500000</gml:posList>
    </gml:LinearRing></gml:exterior></gml:Polygon></app:geometria></app:StrefaPlanistyczna></gml:featureMember>
</gml:FeatureCollection>
]=])

file(READ "${plan}" plan_text)

execute_process(COMMAND "${KALVIRON}" planning "${plan}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "Warstwa MPGR: 1 encji\n  LWPOLYLINE, wierzchołków 5, wypełnienie -1\n"
   OR NOT out MATCHES "Warstwa MPSP_OPIS: 1 encji\n  TEXT, wierzchołków 1, tekst \"1MN\"\n"
   OR NOT out MATCHES "Linki do rysunków planów \\(nie są pobierane\\): 1\n  http://mpzp.example/rysunek.png\n"
   OR NOT out MATCHES "Linki do zbiorów GML planów \\(nie są pobierane\\): 1\n  http://mpzp.example/PLAN.GML\n")
    message(FATAL_ERROR "planning: exit ${rc}, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" planning "${plan}" --no-fill --json OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(JSON fill GET "${out}" layers MPSP 0 fill_color)
string(JSON objects GET "${out}" summary objects)
string(JSON epsg GET "${out}" summary epsg_code)
string(JSON gml_link GET "${out}" gml_app_urls 0)
if(NOT rc EQUAL 0 OR NOT fill EQUAL -1 OR NOT objects EQUAL 2 OR NOT epsg EQUAL 2177
   OR NOT gml_link STREQUAL "http://mpzp.example/PLAN.GML")
    message(FATAL_ERROR "planning --json: exit ${rc}, output:\n${out}")
endif()

set(broken "${WORK_DIR}/broken.gml")
file(WRITE "${broken}" [=[<app:AktPlanowaniaPrzestrzennego xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0">]=])
execute_process(COMMAND "${KALVIRON}" planning "${broken}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "kalviron planning: import nie powiódł się: ")
    message(FATAL_ERROR "planning of a broken file: exit ${rc}, stderr:\n${err}")
endif()

# Positions of three coordinates give their first two; a coordinate "nan"
# fails the import naming the feature, and nothing is printed as a number.
string(REPLACE "<gml:Polygon gml:id=\"P2\">" "<gml:Polygon gml:id=\"P2\" srsDimension=\"3\">" plan_3d "${plan_text}")
string(REPLACE "5500000 6500000 5500000 6500010 5500010 6500010 5500010 6500000 5500000 6500000"
               "5500000 6500000 7 5500000 6500010 7 5500010 6500010 7 5500010 6500000 7 5500000 6500000 7"
               plan_3d "${plan_3d}")
file(WRITE "${WORK_DIR}/plan_3d.gml" "${plan_3d}")
execute_process(COMMAND "${KALVIRON}" planning "${WORK_DIR}/plan_3d.gml" --json OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(JSON count LENGTH "${out}" layers MPSP 0 points)
string(JSON y GET "${out}" layers MPSP 0 points 1 1)
string(JSON errors LENGTH "${out}" errors)
if(NOT rc EQUAL 0 OR NOT count EQUAL 5 OR NOT y EQUAL 5500000 OR NOT errors EQUAL 0)
    message(FATAL_ERROR "planning of 3-D positions: exit ${rc}, output:\n${out}")
endif()
string(REPLACE "5500010 6500010 5500010 6500000 5500000 6500000</gml:posList>"
               "nan 6500010 5500010 6500000 5500000 6500000</gml:posList>" plan_nan "${plan_text}")
file(WRITE "${WORK_DIR}/plan_nan.gml" "${plan_nan}")
execute_process(COMMAND "${KALVIRON}" planning "${WORK_DIR}/plan_nan.gml" --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT out STREQUAL ""
   OR NOT err MATCHES "kalviron planning: import nie powiódł się: Niepoprawna wspolrzedna 'nan' w geometrii obiektu StrefaPlanistyczna 'S-1'\n")
    message(FATAL_ERROR "planning of a nan: exit ${rc}, output:\n${out}\nerrors:\n${err}")
endif()

# The web-feature import.
set(source "${WORK_DIR}/source.json")
file(WRITE "${source}" [=[{"response_epsg": 2180, "oznaczenie_field": "symbol", "nazwa_field": "nazwa",
 "rysunek_field": "rys", "gml_link_field": "", "name": "Gmina"}]=])
set(zones "${WORK_DIR}/zones.json")
file(WRITE "${zones}" [=[{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates":
  [[[776530, 427570], [776610, 427570], [776610, 427720], [776530, 427720], [776530, 427570]]]}}]}]=])
set(plans "${WORK_DIR}/plans.json")
file(WRITE "${plans}" [=[{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"nazwa": "Plan A", "rys": "http://r/a.png", "app": "http://x/appv.php?id=1"},
  "geometry": {"type": "Point", "coordinates": [776560, 427600]}}]}]=])
set(empty "${WORK_DIR}/empty.json")
file(WRITE "${empty}" [=[{"type": "FeatureCollection", "features": []}]=])

set(out_file "${WORK_DIR}/wfs_entities.json")
file(REMOVE "${out_file}")
execute_process(COMMAND "${KALVIRON}" wfs-import --source "${source}" --scene-epsg 2179 --zones "${zones}"
                        --plans "${plans}" --out "${out_file}"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "Warstwa MPSP: 1 encji\n  LWPOLYLINE, wierzchołków 4, wypełnienie "
   OR NOT out MATCHES "\\[WFS\\] Transformacja koordynatow: EPSG:2180 -> EPSG:2179\n"
   OR NOT out MATCHES "Linki do rysunków planów \\(nie są pobierane\\): 1\n  http://r/a.png\n"
   OR NOT out MATCHES "Linki do zbiorów GML planów \\(nie są pobierane\\): 1\n  http://x/appv.php\\?id=1\n"
   OR NOT EXISTS "${out_file}")
    message(FATAL_ERROR "wfs-import: exit ${rc}, output:\n${out}")
endif()
file(READ "${out_file}" written)
string(JSON format GET "${written}" format)
string(JSON count LENGTH "${written}" entities)
string(JSON x GET "${written}" entities 0 points 0 0)
if(NOT format STREQUAL "kalviron-entities" OR NOT count EQUAL 2 OR x LESS 8430000)
    message(FATAL_ERROR "wfs-import --out: ${written}")
endif()

execute_process(COMMAND "${KALVIRON}" wfs-import --source "${source}" --scene-epsg 2179 --zones "${empty}"
                        --plans "${empty}" --json
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(JSON layers LENGTH "${out}" layers)
string(JSON links LENGTH "${out}" rysunek_urls)
string(JSON line GET "${out}" wfs_lines 0)
if(NOT rc EQUAL 0 OR NOT layers EQUAL 0 OR NOT links EQUAL 0 OR NOT line MATCHES "^\\[WFS\\] Transformacja")
    message(FATAL_ERROR "wfs-import of empty answers: exit ${rc}, output:\n${out}")
endif()

# Bad bodies: a message and exit 1, never a crash.
set(not_json "${WORK_DIR}/not_json.json")
file(WRITE "${not_json}" "<html>blad uslugi</html>")
set(not_collection "${WORK_DIR}/not_collection.json")
file(WRITE "${not_collection}" [=[{"type": "Feature", "features": []}]=])
set(deep "${WORK_DIR}/deep.json")
# 65 levels (the object and 64 arrays): one past the limit; 64 levels pass.
string(REPEAT "[" 64 opening)
string(REPEAT "]" 64 closing)
file(WRITE "${deep}" "{\"type\": \"FeatureCollection\", \"features\": ${opening}${closing}}")
set(just_deep_enough "${WORK_DIR}/deep_enough.json")
string(REPEAT "[" 62 opening)
string(REPEAT "]" 62 closing)
file(WRITE "${just_deep_enough}" "{\"type\": \"FeatureCollection\", \"features\": [${opening}${closing}]}")
set(nan_body "${WORK_DIR}/nan.json")
file(WRITE "${nan_body}" [=[{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates":
  [[[776530, 427570], [776610, NaN], [776610, 427720], [776530, 427570]]]}}]}]=])
foreach(case IN ITEMS "not_json|nie jest poprawnym JSON" "not_collection|nie jest kolekcją obiektów GeoJSON"
                      "deep|zagnieżdżony głębiej niż 64 poziomy" "deep_enough|Strefa nr 1 nie jest obiektem JSON"
                      "nan|nie jest poprawnym JSON: Niepoprawny tekst JSON: NaN nie jest liczbą JSON \\(wiersz 3, kolumna 32, znak [0-9]+; pole features\\[0\\].geometry.coordinates\\[0\\]\\[1\\]\\[1\\]\\)")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 message)
    set(body "${WORK_DIR}/${name}.json")
    if(name STREQUAL "deep_enough")
        set(body "${just_deep_enough}")
    endif()
    execute_process(COMMAND "${KALVIRON}" wfs-import --source "${source}" --scene-epsg 2179 --zones "${body}"
                            --plans "${empty}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 1 OR NOT err MATCHES "kalviron wfs-import: import nie powiódł się: [^\n]*${message}")
        message(FATAL_ERROR "wfs-import of ${name}: exit ${rc}, stderr:\n${err}")
    endif()
endforeach()

execute_process(COMMAND "${KALVIRON}" wfs-import --source "${source}" --zones "${zones}" --plans "${plans}"
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "wfs-import without --scene-epsg: exit ${rc}, stderr:\n${err}")
endif()

# An answer system that no transformation reaches: the import stops, and the
# line says so before PROJ's words.
file(WRITE "${WORK_DIR}/source_unknown.json" [=[{"response_epsg": 999999, "oznaczenie_field": "symbol",
 "nazwa_field": "nazwa", "rysunek_field": "rys", "gml_link_field": "", "name": "Gmina"}]=])
execute_process(COMMAND "${KALVIRON}" wfs-import --source "${WORK_DIR}/source_unknown.json" --scene-epsg 2179
                        --zones "${zones}" --plans "${plans}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT out STREQUAL ""
   OR NOT err MATCHES "^\\[WFS\\] Import przerwany: nie mozna utworzyc przeliczenia EPSG:999999 -> EPSG:2179 \\([^\n]+\\)\n"
   OR err MATCHES "bez transformacji")
    message(FATAL_ERROR "wfs-import of an unknown answer system: exit ${rc}, errors:\n${err}")
endif()
