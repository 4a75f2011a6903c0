# kalviron clip: a small drawing cut to an extent drawing, the counts and
# fates printed, OUT.json read back by kalviron changes; an extent without a
# closed polyline told with a non-zero exit; the samples cut end to end.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P clip_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(entities "${WORK_DIR}/entities.json")
file(WRITE "${entities}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "gml_local_id": "D1", "points": [[2, 2], [20, 2], [20, 8], [2, 8]], "is_closed": true,
  "gml_attributes": {"numer_dzialki": "7/1"}},
 {"entity_type": "LINE", "points": [[1, 1], [3, 1]]},
 {"entity_type": "LINE", "points": [[50, 50], [60, 50]]},
 {"entity_type": "TEXT", "gml_code": "EGDE", "points": [[15, 5]], "text_content": "7/1"},
 {"entity_type": "LWPOLYLINE", "points": [[2, 3], [20, 3]], "is_decoration": true, "decoration_of": 0}
]}
]=])
set(extent "${WORK_DIR}/extent.json")
file(WRITE "${extent}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[0, 0], [10, 0], [10, 10], [0, 10]], "is_closed": true}
]}
]=])
set(open_extent "${WORK_DIR}/open.json")
file(WRITE "${open_extent}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LINE", "points": [[0, 0], [10, 0]]}
]}
]=])

execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${extent}" --out "${WORK_DIR}/out.json" --labels
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0
   OR NOT out MATCHES "^zachowane: 4 \\| usunięte: 2 \\| całe: 1 \\| przycięte: 1 \\| sugerowane opisy: 1\n"
   OR NOT out MATCHES "\n0 LWPOLYLINE EGDE D1: przycieta\n"
   OR NOT out MATCHES "\n2 LINE  : usunieta\n"
   OR NOT out MATCHES "\n3 TEXT EGDE : usunieta\n")
    message(FATAL_ERROR "clip: exit ${rc}, output:\n${out}")
endif()
# A file that cannot be written to the end (a full disk) is an error, not success.
if(EXISTS /dev/full)
    execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${extent}" --out /dev/full
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(rc EQUAL 0 OR NOT err MATCHES "kalviron clip: nie można zapisać pliku /dev/full")
        message(FATAL_ERROR "clip to a full disk: exit ${rc}, stderr:\n${err}")
    endif()
endif()
execute_process(COMMAND "${KALVIRON}" changes "${WORK_DIR}/out.json" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "changes of the clipped file: exit ${rc}, output:\n${out}")
endif()
execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${extent}" --json OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(JSON cut GET "${out}" cut)
string(JSON fate GET "${out}" entities 4 fate)
if(NOT rc EQUAL 0 OR NOT cut EQUAL 1 OR NOT fate STREQUAL "dekoracja")
    message(FATAL_ERROR "clip --json: exit ${rc}, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${open_extent}" --out "${WORK_DIR}/none.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "Nie znaleziono zamkniętej polilinii w pliku zakresu." OR EXISTS "${WORK_DIR}/none.json")
    message(FATAL_ERROR "clip without a closed extent: exit ${rc}, stderr:\n${err}")
endif()

# The samples: entities made by kalviron entities, cut to a rectangle over part of each.
foreach(sample dane-EGiB dane-BDOT500 dane-GESUT)
    set(sample_entities "${WORK_DIR}/${sample}.json")
    execute_process(COMMAND "${KALVIRON}" entities "${SAMPLES_DIR}/${sample}.gml" --out "${sample_entities}"
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "entities ${sample}: exit ${rc}")
    endif()
    execute_process(COMMAND "${KALVIRON}" clip "${sample_entities}" "${sample_entities}" --out "${WORK_DIR}/${sample}-out.json"
                    --labels --json OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    # The sample's own first closed polyline is the extent: a valid run either way.
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "clip ${sample}: exit ${rc}\n${err}")
    endif()
    execute_process(COMMAND "${KALVIRON}" changes "${WORK_DIR}/${sample}-out.json" OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "changes of clipped ${sample}: exit ${rc}")
    endif()
endforeach()

# A screen with one vertex mistyped as (0, 0), cut by an extent thousands of
# kilometres wide: the cut piece keeps its band but gets no triangles (there
# would be a million), and the run names it: the piece and its two edges.
set(mistyped "${WORK_DIR}/mistyped.json")
file(WRITE "${mistyped}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTKY", "gml_local_id": "K1", "lineweight": 0, "points": [[0, 0], [5723943.77, 8431146.17]]}]}
]=])
set(wide "${WORK_DIR}/wide.json")
file(WRITE "${wide}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[-10, -10], [8000000, -10], [8000000, 8000000], [-10, 8000000]], "is_closed": true}]}
]=])
execute_process(COMMAND "${KALVIRON}" clip "${mistyped}" "${wide}" --out "${WORK_DIR}/mistyped-out.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT err MATCHES "WARNING:sketchboard\\.window_cutter:Dekoracje encji OTKY K1 pominiete: generator zrobilby wiecej niz 50000 znakow")
    message(FATAL_ERROR "clip of a mistyped screen: exit ${rc}:\n${out}\n${err}")
endif()
file(READ "${WORK_DIR}/mistyped-out.json" cut)
string(JSON count LENGTH "${cut}" entities)
if(NOT count EQUAL 3)
    message(FATAL_ERROR "clip of a mistyped screen: ${count} entities")
endif()
