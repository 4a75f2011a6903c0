# kalviron geometry: per entity the geometry kind, parts, member lines and
# linearisation error; with --extent (DXF or entity file) the chosen extent
# and both coverage verdicts; an extent file without a polyline to take and
# a malformed entity file told with a non-zero exit.
#
#   cmake -DKALVIRON=... -DWORK_DIR=... -P geometry_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(entities "${WORK_DIR}/entities.json")
file(WRITE "${entities}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "points": [[0, 0], [10, 0], [10, 10], [0, 10]], "is_closed": true},
 {"entity_type": "LINE", "points": [[5, 5], [25, 5]]},
 {"entity_type": "ARC", "points": [[5, 5]], "radius": 2, "start_angle": 0, "end_angle": 90},
 {"entity_type": "TEXT", "points": [[1, 1]], "text_content": "12/3"},
 {"entity_type": "LWPOLYLINE", "points": [[0, 0]]}
]}
]=])
# The extent: the closed outline drawn after an open annotation line.
set(extent_dxf "${WORK_DIR}/extent.dxf")
string(JOIN "\n" dxf_text
    0 SECTION 2 ENTITIES
    0 LWPOLYLINE 8 OPIS 90 3 70 0 10 0 20 0 10 100 20 100 10 100 20 0
    0 LWPOLYLINE 8 ZAKRES 90 4 70 1 10 0 20 0 10 10 20 0 10 10 20 10 10 0 20 10
    0 ENDSEC 0 EOF "")
file(WRITE "${extent_dxf}" "${dxf_text}")

execute_process(COMMAND "${KALVIRON}" geometry "${entities}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
set(expected "[0] LWPOLYLINE EGDE | geometria: Polygon | części: 1 | linie członów: 0 | błąd linearyzacji: 0.0000000
[1] LINE - | geometria: LineString | części: 1 | linie członów: 0 | błąd linearyzacji: 0.0000000
[2] ARC - | geometria: LineString | części: 1 | linie członów: 0 | błąd linearyzacji: ")
string(FIND "${out}" "${expected}" at)
if(NOT rc EQUAL 0 OR NOT at EQUAL 0
   OR NOT out MATCHES "\n\\[3\\] TEXT - \\| geometria: Point \\| części: 1 "
   OR NOT out MATCHES "\n\\[4\\] LWPOLYLINE - \\| geometria: Point ")
    message(FATAL_ERROR "geometry: exit ${rc}, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" geometry "${entities}" --extent "${extent_dxf}"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^zakres: POLYGON \\(\\(0 0, 10 0, 10 10, 0 10, 0 0\\)\\)\n"
   OR NOT out MATCHES "\\[0\\] LWPOLYLINE EGDE [^\n]* \\| w zakresie: tak \\| brzeg wzdłuż zakresu: tak\n"
   OR NOT out MATCHES "\\[1\\] LINE [^\n]* \\| w zakresie: nie \\| brzeg wzdłuż zakresu: nie\n"
   OR NOT out MATCHES "\\[2\\] ARC [^\n]* \\| w zakresie: tak \\| brzeg wzdłuż zakresu: nie\n")
    message(FATAL_ERROR "geometry --extent: exit ${rc}, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" geometry "${entities}" --extent "${extent_dxf}" --json
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(JSON area GET "${out}" extent area)
string(JSON wkt GET "${out}" entities 1 wkt)
string(JSON covered GET "${out}" entities 0 covered)
if(NOT rc EQUAL 0 OR NOT area EQUAL 100 OR NOT wkt STREQUAL "LINESTRING (5 5, 25 5)" OR NOT covered STREQUAL "ON")
    message(FATAL_ERROR "geometry --json: exit ${rc}, output:\n${out}")
endif()

set(no_polyline "${WORK_DIR}/no_polyline.json")
file(WRITE "${no_polyline}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LINE", "points": [[0, 0], [5, 5]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" geometry "${entities}" --extent "${no_polyline}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "Nie znaleziono zamkniętej polilinii w pliku zakresu\\.")
    message(FATAL_ERROR "geometry, extent without a polyline: exit ${rc}, errors:\n${err}")
endif()

set(malformed "${WORK_DIR}/malformed.json")
file(WRITE "${malformed}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LINE", "points": [[0, 0], [5, 5]]}, {"entity_type": "LINE", "points": [[0, 0], [1, "a"]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" geometry "${malformed}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "encja \\[1\\]" OR NOT err MATCHES "'points'")
    message(FATAL_ERROR "geometry, malformed entity: exit ${rc}, errors:\n${err}")
endif()

# A point beyond any map (GEOS's own WKT writer overflowed a stack buffer on
# it): the entity file is refused with the entity and the field named, no abort.
set(huge "${WORK_DIR}/huge.json")
file(WRITE "${huge}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "POINT", "points": [[1e308, 1e308]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" geometry "${huge}" --json OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc STREQUAL "1" OR NOT err MATCHES "encja \\[0\\]: pole 'points' zawiera punkt \\[1e\\+308, 1e\\+308\\] dalej niz 10\\^9 m")
    message(FATAL_ERROR "geometry of a point at 1e308: exit ${rc}, errors:\n${err}")
endif()

# A register file whose position list holds 1e300: the reader refuses the
# feature by its gml:id, the import goes on, and the geometry of the entity
# file made of the rest is written.
file(READ "${SAMPLES_DIR}/dane-BDOT500.gml" text)
string(FIND "${text}" "<gml:posList srsDimension=\"2\">5723943.77 8431146.17" at)
if(at LESS 0)
    message(FATAL_ERROR "the BDOT500 sample has no longer the position list this test edits")
endif()
string(REPLACE "<gml:posList srsDimension=\"2\">5723943.77 8431146.17" "<gml:posList srsDimension=\"2\">1e300 8431146.17"
       text "${text}")
file(WRITE "${WORK_DIR}/huge.gml" "${text}")
execute_process(COMMAND "${KALVIRON}" entities "${WORK_DIR}/huge.gml" --out "${WORK_DIR}/huge-entities.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON errors GET "${out}" errors)
if(NOT rc STREQUAL "0" OR NOT errors MATCHES "obiekt gml:id PL\\.PZGIK\\.0000\\.BDOT500_78726755-5101-4513-3424-871273368010_2022-05-10T11-49-36 nie zostal wczytany: wspolrzedne '1e300 8431146\\.17' leza dalej niz 10\\^9 m od poczatku ukladu")
    message(FATAL_ERROR "entities of a register file with 1e300: exit ${rc}:\n${out}\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" geometry "${WORK_DIR}/huge-entities.json" --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON count LENGTH "${out}" entities)
if(NOT rc STREQUAL "0" OR count LESS 100)
    message(FATAL_ERROR "geometry of the entities without the refused feature: exit ${rc}:\n${err}")
endif()
