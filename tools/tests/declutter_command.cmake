# kalviron declutter: a small sheet whose parcel label sticks out of its
# parcel and whose two other labels overlap; the JSON counts, OUT.json read
# back by kalviron changes; a malformed entity file told with the entity and
# the field and a non-zero exit, a NaN or Infinity in the sheet or the extent
# refused with its place; the EGiB sample cut by clip, then decluttered.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P declutter_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(entities "${WORK_DIR}/entities.json")
file(WRITE "${entities}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "gml_local_id": "D1", "points": [[0, 0], [20, 0], [20, 10], [0, 10]], "is_closed": true,
  "gml_attributes": {"numer_dzialki": "777"}},
 {"entity_type": "TEXT", "gml_code": "EGDE", "points": [[19, 5]], "text_content": "777", "text_height": 1.0},
 {"entity_type": "TEXT", "gml_code": "XXXX", "points": [[50, 50]], "text_content": "ab", "text_height": 1.0},
 {"entity_type": "TEXT", "gml_code": "XXXX", "points": [[50.8, 50]], "text_content": "ab", "text_height": 1.0}
]}
]=])
set(extent "${WORK_DIR}/extent.json")
file(WRITE "${extent}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[-100, -100], [100, -100], [100, 100], [-100, 100]], "is_closed": true}
]}
]=])

execute_process(COMMAND "${KALVIRON}" declutter "${entities}" "${extent}" --out "${WORK_DIR}/out.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "declutter: exit ${rc}\n${err}")
endif()
foreach(pair "moved_into_polygons;1" "moved_apart;1" "moved;2" "removed;0" "leaders;0" "colliding_before;3"
             "colliding_after;0")
    list(GET pair 0 key)
    list(GET pair 1 expected)
    string(JSON value GET "${out}" ${key})
    if(NOT value EQUAL expected)
        message(FATAL_ERROR "declutter: ${key} is ${value}, not ${expected}:\n${out}")
    endif()
endforeach()
if(NOT err MATCHES "Rozplatanie etykiet 0/")
    message(FATAL_ERROR "declutter: no progress on standard error:\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" changes "${WORK_DIR}/out.json" OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "changes of the decluttered file: exit ${rc}")
endif()
file(READ "${WORK_DIR}/out.json" written)
string(JSON count LENGTH "${written}" entities)
if(NOT count EQUAL 4)
    message(FATAL_ERROR "declutter --out: ${count} entities")
endif()

set(bad "${WORK_DIR}/bad.json")
file(WRITE "${bad}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "TEXT", "points": [[1, 2]], "text_content": "a"},
 {"entity_type": "TEXT", "points": [[1, 2]], "text_height": "wysoki"}
]}
]=])
execute_process(COMMAND "${KALVIRON}" declutter "${bad}" "${extent}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "encja \\[1\\]" OR NOT err MATCHES "text_height" OR NOT out STREQUAL "")
    message(FATAL_ERROR "declutter of a malformed file: exit ${rc}, stderr:\n${err}")
endif()

# A text height of NaN, and an extent with Infinity: refused at reading, the
# place and the member named.
file(WRITE "${bad}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "TEXT", "points": [[1, 2]], "text_content": "a"},
 {"entity_type": "TEXT", "points": [[1, 2]], "text_height": NaN, "text_content": "b"}
]}
]=])
set(bad_extent "${WORK_DIR}/bad_extent.json")
file(WRITE "${bad_extent}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[-100, -100], [100, -100], [100, Infinity], [-100, 100]], "is_closed": true}
]}
]=])
set(place_nan_sheet "wiersz 3, kolumna 61, znak [0-9]+. pole entities\\[1\\].text_height")
set(place_inf_extent "wiersz 2, kolumna 76, znak [0-9]+. pole entities\\[0\\].points\\[2\\]\\[1\\]")
foreach(case IN ITEMS nan_sheet inf_extent)
    if(case STREQUAL "nan_sheet")
        set(sheet "${bad}")
        set(frame "${extent}")
    else()
        set(sheet "${entities}")
        set(frame "${bad_extent}")
    endif()
    execute_process(COMMAND "${KALVIRON}" declutter "${sheet}" "${frame}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR err MATCHES "LinearRing"
       OR NOT err MATCHES "nie jest poprawnym JSON: Niepoprawny tekst JSON: [-a-zA-Z]+ nie jest liczbą JSON \\(${place_${case}}\\)")
        message(FATAL_ERROR "declutter of a non-finite number (${case}): exit ${rc}, stderr:\n${err}")
    endif()
endforeach()

set(sample_entities "${WORK_DIR}/egib.json")
execute_process(COMMAND "${KALVIRON}" entities "${SAMPLES_DIR}/dane-EGiB.gml" --out "${sample_entities}"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
set(sheet "${WORK_DIR}/sheet.json")
file(WRITE "${sheet}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[8430800, 5723950], [8431100, 5723950], [8431100, 5724120], [8430800, 5724120]], "is_closed": true}
]}
]=])
execute_process(COMMAND "${KALVIRON}" clip "${sample_entities}" "${sheet}" --out "${WORK_DIR}/egib-cut.json"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clip of the EGiB sample: exit ${rc}")
endif()
execute_process(COMMAND "${KALVIRON}" declutter "${WORK_DIR}/egib-cut.json" "${sheet}" OUTPUT_VARIABLE out
                ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON before GET "${out}" colliding_before)
string(JSON after GET "${out}" colliding_after)
if(NOT rc EQUAL 0 OR NOT before GREATER 0 OR NOT after LESS before)
    message(FATAL_ERROR "declutter of the EGiB sheet: exit ${rc}\n${out}\n${err}")
endif()
