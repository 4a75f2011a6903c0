# kalviron decorate: the decorations of the BDOT500 sample's entity file by
# the roads of their codes; a small sketch of a fence, an OTDK area, a
# thicket and an overhead line among poles, in text and in the entity form;
# the code filter; a malformed entity and missing arguments.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P decorate_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(entities "${WORK_DIR}/bdot.json")
execute_process(COMMAND "${KALVIRON}" entities "${SAMPLES_DIR}/dane-BDOT500.gml" --out "${entities}"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "entities of the BDOT500 sample: exit ${rc}")
endif()
execute_process(COMMAND "${KALVIRON}" decorate "${entities}" --scale 500
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "decorate of the BDOT500 sample: exit ${rc}:\n${err}")
endif()
# The sample holds 14 gates, 10 wickets and one OT_Komunikacja line of kind "z".
string(REGEX MATCHALL " OTOB: LWPOLYLINE 2\n" gates "${out}")
string(REGEX MATCHALL " OTOF: LWPOLYLINE 1\n" wickets "${out}")
string(REGEX MATCHALL " OTKZ: LINE 4\n" beaks "${out}")
list(LENGTH gates gate_count)
list(LENGTH wickets wicket_count)
list(LENGTH beaks beak_count)
if(NOT gate_count EQUAL 14 OR NOT wicket_count EQUAL 10 OR NOT beak_count EQUAL 1 OR NOT out MATCHES "\nDiagnostyki: 0\n$")
    message(FATAL_ERROR "decorate of the sample: ${gate_count} gates, ${wicket_count} wickets, ${beak_count} beaks:\n${out}")
endif()
execute_process(COMMAND "${KALVIRON}" decorate "${entities}" --code OTKZ
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^\\[[0-9]+\\] OTKZ: LINE 4\nDiagnostyki: 0\n$")
    message(FATAL_ERROR "decorate --code OTKZ: exit ${rc}:\n${out}\n${err}")
endif()

set(sketch "${WORK_DIR}/sketch.json")
file(WRITE "${sketch}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[0, 0], [20, 0]]},
 {"entity_type": "LWPOLYLINE", "gml_code": "OTDK", "is_closed": true,
  "points": [[0, 0], [10, 0], [10, 10], [0, 10]]},
 {"entity_type": "LWPOLYLINE", "gml_code": "OTZC", "is_closed": true,
  "points": [[0, 0], [12, 0], [12, 12], [0, 12]]},
 {"entity_type": "POINT", "gml_code": "SUPP", "points": [[0, 0]]},
 {"entity_type": "LWPOLYLINE", "gml_code": "SUEP", "points": [[0, 0], [30, 0]],
  "gml_attributes": {"przebieg": "n"}},
 {"entity_type": "TEXT", "gml_code": "OTOO", "points": [[0, 0]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" decorate "${sketch}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^\\[0\\] OTOO: CIRCLE 3\n\\[1\\] OTDK: LWPOLYLINE 1\n\\[2\\] OTZC: INSERT 8\n"
   OR NOT out MATCHES "\n\\[3\\] SUPP: brak dekoracji\n\\[4\\] SUEP: [^\n]+\n\\[5\\] OTOO: brak dekoracji\nDiagnostyki: [0-9]+\n")
    message(FATAL_ERROR "decorate of the sketch: exit ${rc}:\n${out}\n${err}")
endif()
# The entity form: the file's entities, then their decorations linked to them.
execute_process(COMMAND "${KALVIRON}" decorate "${sketch}" --code OTOO --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT err MATCHES "\\[0\\] OTOO: CIRCLE 3\n")
    message(FATAL_ERROR "decorate --json: exit ${rc}:\n${err}")
endif()
string(JSON count LENGTH "${out}" entities)
string(JSON link GET "${out}" entities 6 decoration_of)
string(JSON type GET "${out}" entities 8 entity_type)
string(JSON code GET "${out}" entities 8 gml_code)
string(JSON linetype GET "${out}" entities 0 linetype)
if(NOT count EQUAL 9 OR NOT link EQUAL 0 OR NOT type STREQUAL "CIRCLE" OR NOT code STREQUAL "OTOO"
   OR NOT linetype STREQUAL "CONTINUOUS")
    message(FATAL_ERROR "decorate --json: ${count} entities, link ${link}, ${type} ${code}, fence ${linetype}")
endif()

# A stored member line with a coordinate that is no pair: named, the others decorated.
set(malformed "${WORK_DIR}/malformed.json")
file(WRITE "${malformed}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[0, 0], [20, 0]],
  "gml_attributes": {"_gml_curve_members": [{"coords": [[0, 0], [0, 20]]}, {"coords": [[0, 0], [5]]}]}},
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[0, 0], [20, 0]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" decorate "${malformed}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "encja \\[0\\] \\(OTOO\\)" OR NOT err MATCHES "'gml_attributes._gml_curve_members\\[1\\].coords\\[1\\]'"
   OR NOT out MATCHES "^\\[1\\] OTOO: CIRCLE 3\n")
    message(FATAL_ERROR "decorate, malformed member: exit ${rc}:\n${out}\n${err}")
endif()
# An entity the entity form rejects: entity and field named, the others
# decorated all the same; a decoration linked to it is named too, and kept
# out of the entity form with it.
file(WRITE "${malformed}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[0, 0], [20, 0]]},
 {"entity_type": "LINE", "gml_code": "OTOO", "gml_local_id": "P-2", "points": [[0, 0], [1, "a"]]},
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[0, 5], [20, 5]]},
 {"entity_type": "CIRCLE", "gml_code": "OTOO", "points": [[1, 1]], "is_decoration": true, "decoration_of": 1},
 {"entity_type": "CIRCLE", "gml_code": "OTOO", "points": [[2, 2]], "is_decoration": true, "decoration_of": 2}]}
]=])
execute_process(COMMAND "${KALVIRON}" decorate "${malformed}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "kalviron decorate: Plik encji: encja \\[1\\] \\(lokalnyId=P-2\\): pole 'points'"
   OR NOT err MATCHES "kalviron decorate: Plik encji: encja \\[3\\]: pole 'decoration_of' wskazuje encje \\[1\\]"
   OR NOT out MATCHES "^\\[0\\] OTOO: CIRCLE 3\n\\[2\\] OTOO: CIRCLE 3\nDiagnostyki: 0\n$")
    message(FATAL_ERROR "decorate, malformed entity: exit ${rc}:\n${out}\nerrors:\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" decorate "${malformed}" --json OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON count LENGTH "${out}" entities)
string(JSON link GET "${out}" entities 2 decoration_of)
if(NOT rc EQUAL 1 OR NOT count EQUAL 9 OR NOT link EQUAL 1)
    message(FATAL_ERROR "decorate --json, malformed entity: exit ${rc}, ${count} entities, link ${link}:\n${out}")
endif()
# A number JSON has no form for: the file is refused at reading, with the place named.
file(WRITE "${malformed}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[0, 0], [20, NaN]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" decorate "${malformed}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT out STREQUAL ""
   OR NOT err MATCHES "nie jest poprawnym JSON: Niepoprawny tekst JSON: NaN nie jest liczbą JSON \\(wiersz 2, kolumna 76, znak [0-9]+; pole entities\\[0\\].points\\[1\\]\\[1\\]\\)")
    message(FATAL_ERROR "decorate of a NaN: exit ${rc}:\n${out}\nerrors:\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" decorate OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "decorate without a file: exit ${rc}")
endif()
execute_process(COMMAND "${KALVIRON}" decorate "${sketch}" --scale x OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "decorate with a malformed scale: exit ${rc}")
endif()

# A fence with one vertex mistyped as (0, 0) runs 10,000 km: its dots would
# be far more than any real fence needs, so none are made and the
# diagnostics name it; the fence beside it is decorated as ever.
set(mistyped "${WORK_DIR}/mistyped.json")
file(WRITE "${mistyped}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "gml_local_id": "plot-7", "points": [[5723943.77, 8431146.17], [5723950.0, 8431150.0], [0, 0]]},
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[5723943.77, 8431146.17], [5723950.0, 8431150.0], [0, 0]]},
 {"entity_type": "LWPOLYLINE", "gml_code": "OTOO", "points": [[0, 0], [20, 0]]}]}
]=])
execute_process(COMMAND "${KALVIRON}" decorate "${mistyped}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "[0] OTOO: brak dekoracji\n[1] OTOO: brak dekoracji\n[2] OTOO: CIRCLE 3\nDiagnostyki: 2\n  DECORATION_MARKS_OVER_LIMIT plot-7 presentation\n  DECORATION_MARKS_OVER_LIMIT encja [1] (OTOO) presentation\n")
    message(FATAL_ERROR "decorate, a mistyped vertex: exit ${rc}:\n${out}\n${err}")
endif()

# The same mistyped vertex in the register file: the import draws the fence
# without its dots and names it, and so does decorate of its entity file.
file(READ "${SAMPLES_DIR}/dane-BDOT500.gml" text)
string(REPLACE "<gml:posList srsDimension=\"2\">5723943.77 8431146.17 5723946.10"
       "<gml:posList srsDimension=\"2\">0 0 5723946.10" edited "${text}")
if(edited STREQUAL text)
    message(FATAL_ERROR "the BDOT500 sample has no longer the fence this test edits")
endif()
file(WRITE "${WORK_DIR}/mistyped.gml" "${edited}")
execute_process(COMMAND "${KALVIRON}" entities "${WORK_DIR}/mistyped.gml" --out "${WORK_DIR}/mistyped-entities.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON diagnostics GET "${out}" diagnostics)
if(NOT rc EQUAL 0 OR NOT diagnostics MATCHES "\"code\"[ \n]*:[ \n]*\"DECORATION_MARKS_OVER_LIMIT\",[ \n]*\"gmlId\"[ \n]*:[ \n]*\"PL\\.PZGIK\\.0000\\.BDOT500_78726755-5101-4513-3424-871273368010_2022-05-10T11-49-36\"")
    message(FATAL_ERROR "entities, a mistyped fence vertex: exit ${rc}:\n${diagnostics}\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" decorate "${WORK_DIR}/mistyped-entities.json" --code OTOO
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\n  DECORATION_MARKS_OVER_LIMIT 78726755-5101-4513-3424-871273368010 presentation\n")
    message(FATAL_ERROR "decorate of the imported mistyped fence: exit ${rc}:\n${out}\n${err}")
endif()
