# kalviron enrich: an EGiB building recoded to EGBT in the entity file of the
# sample gets one inner outline linked to it; a small sketch of stairs and a
# planned sewer chamber; a malformed entity and missing arguments.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P enrich_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(entities "${WORK_DIR}/egib.json")
execute_process(COMMAND "${KALVIRON}" entities "${SAMPLES_DIR}/dane-EGiB.gml" --out "${entities}"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "entities of the EGiB sample: exit ${rc}")
endif()
file(READ "${entities}" text)
string(FIND "${text}" "\"gml_code\": \"EGBU\"" at)
if(at LESS 0)
    message(FATAL_ERROR "no EGBU building in the entity file")
endif()
string(SUBSTRING "${text}" 0 ${at} head)
math(EXPR rest_at "${at} + 18")
string(SUBSTRING "${text}" ${rest_at} -1 rest)
file(WRITE "${WORK_DIR}/recoded.json" "${head}\"gml_code\": \"EGBT\"${rest}")

execute_process(COMMAND "${KALVIRON}" enrich "${WORK_DIR}/recoded.json" --scale 500 --out "${WORK_DIR}/out.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "[0-9]+ EGBT: 1\n" OR out MATCHES "EGBU: [1-9]")
    message(FATAL_ERROR "enrich of the recoded building: exit ${rc}:\n${out}\n${err}")
endif()
string(REGEX MATCH "([0-9]+) EGBT: 1" line "${out}")
set(owner "${CMAKE_MATCH_1}")
file(READ "${WORK_DIR}/out.json" written)
string(JSON count LENGTH "${written}" entities)
string(JSON before LENGTH "${text}" entities)
math(EXPR expected "${before} + 1")
if(NOT count EQUAL expected)
    message(FATAL_ERROR "enrich wrote ${count} entities, expected ${expected}")
endif()
# The new entities follow their own.
math(EXPR last "${owner} + 1")
string(JSON link GET "${written}" entities ${last} decoration_of)
string(JSON code GET "${written}" entities ${last} gml_code)
string(JSON closed GET "${written}" entities ${last} is_closed)
if(NOT link EQUAL owner OR NOT code STREQUAL "EGBT" OR NOT closed)
    message(FATAL_ERROR "inner outline: linked to ${link} (expected ${owner}), code ${code}, closed ${closed}")
endif()

# Sketched entities: stairs with a direction line, a planned sewer chamber
# and a text, which is left alone.
set(sketch "${WORK_DIR}/sketch.json")
file(WRITE "${sketch}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTBS", "is_closed": true,
  "points": [[0, 0], [2, 0], [2, 1], [0, 1]],
  "gml_attributes": {"polilinia_kierunkowa": [[0.5, 0], [0.5, 2]]}},
 {"entity_type": "LWPOLYLINE", "gml_code": "SUKN", "is_closed": true,
  "points": [[0, 0], [2, 0], [2, 2], [0, 2]], "gml_attributes": {"status": "p"}},
 {"entity_type": "TEXT", "gml_code": "SUKN", "points": [[0, 0]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" enrich "${sketch}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT err MATCHES "0 OTBS: 3\n1 SUKN: 1\n" OR err MATCHES "2 SUKN")
    message(FATAL_ERROR "enrich of the sketch: exit ${rc}:\n${err}")
endif()
string(JSON label GET "${out}" entities 5 text_content)
string(JSON tread_link GET "${out}" entities 1 decoration_of)
if(NOT tread_link EQUAL 0)
    message(FATAL_ERROR "first tread linked to ${tread_link}")
endif()
if(NOT label STREQUAL "proj.k")
    message(FATAL_ERROR "planned chamber label: ${label}")
endif()

set(malformed "${WORK_DIR}/malformed.json")
file(WRITE "${malformed}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LINE", "gml_code": "OTBS", "points": [[0, 0], [1, "a"]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" enrich "${malformed}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "encja \\[0\\]" OR NOT err MATCHES "'points'")
    message(FATAL_ERROR "enrich, malformed entity: exit ${rc}, errors:\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" enrich OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "enrich without a file: exit ${rc}")
endif()
execute_process(COMMAND "${KALVIRON}" enrich "${sketch}" --scale x OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "enrich with a malformed scale: exit ${rc}")
endif()
