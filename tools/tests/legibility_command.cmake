# kalviron legibility: a small sheet with a parcel and its label, an
# elevation label and a label without a code; the four log lines and the
# eight counts in their order, the progress with and without the land-use
# stage, OUT.json read back by kalviron changes; an unknown mode refused
# after the cut with nothing written; the EGiB sample cut across a sheet.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P legibility_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(entities "${WORK_DIR}/entities.json")
file(WRITE "${entities}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "gml_local_id": "D1", "points": [[0, 0], [20, 0], [20, 10], [0, 10]], "is_closed": true,
  "gml_attributes": {"numer_dzialki": "777"}},
 {"entity_type": "TEXT", "gml_code": "EGDE", "points": [[21, 5]], "text_content": "0001.777", "text_height": 1.0},
 {"entity_type": "TEXT", "gml_code": "GES_Rzedna", "points": [[60, 60]], "text_content": "101.25", "text_height": 1.0},
 {"entity_type": "TEXT", "points": [[50, 50]], "text_content": "ab", "text_height": 1.0},
 {"entity_type": "TEXT", "gml_code": "EGDE", "points": [[500, 500]], "text_content": "9", "text_height": 1.0}
]}
]=])
set(extent "${WORK_DIR}/extent.json")
file(WRITE "${extent}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[-100, -100], [100, -100], [100, 100], [-100, 100]], "is_closed": true}
]}
]=])

# Fails unless the JSON array `key` of `json` holds exactly the texts of ARGN in order.
function(expect_texts what json key)
    string(JSON count LENGTH "${json}" ${key})
    list(LENGTH ARGN expected_count)
    if(NOT count EQUAL expected_count)
        message(FATAL_ERROR "${what}: ${count} ${key}, ${expected_count} expected:\n${json}")
    endif()
    set(at 0)
    foreach(expected IN LISTS ARGN)
        string(JSON value GET "${json}" ${key} ${at})
        if(NOT value STREQUAL expected)
            message(FATAL_ERROR "${what}: ${key}[${at}] is \"${value}\", not \"${expected}\"")
        endif()
        math(EXPR at "${at} + 1")
    endforeach()
endfunction()

# Fails unless the stats of `json` are the eight counts of ARGN, in their order.
function(expect_stats what json)
    set(names zachowane_geom zachowane_etykiety usuniete_etykiety usuniete_obiekty nowe_etykiety kolizje
              klasouzytki usuniete_opisy_konturow_egib)
    string(JSON count LENGTH "${json}" stats)
    if(NOT count EQUAL 8)
        message(FATAL_ERROR "${what}: ${count} stats:\n${json}")
    endif()
    # CMake's JSON reader lists members sorted by name, so their order is
    # read off the text of the stats object itself.
    if(NOT json MATCHES "\"stats\": *{([^}]*)}")
        message(FATAL_ERROR "${what}: no stats object:\n${json}")
    endif()
    string(REGEX MATCHALL "\"[a-z_]+\"" members "${CMAKE_MATCH_1}")
    string(REPLACE "\"" "" members "${members}")
    if(NOT members STREQUAL names)
        message(FATAL_ERROR "${what}: stats in the order ${members}, not ${names}:\n${json}")
    endif()
    foreach(at RANGE 7)
        list(GET names ${at} name)
        list(GET ARGN ${at} expected)
        string(JSON value GET "${json}" stats ${name})
        if(NOT value EQUAL expected)
            message(FATAL_ERROR "${what}: stats ${name} is ${value}, not ${expected}:\n${json}")
        endif()
    endforeach()
endfunction()

# Without land-use labels: the parcel label is replaced by a new one on EGDE_OPIS
# inside the parcel, the elevation label and the label without a code stay.
execute_process(COMMAND "${KALVIRON}" legibility "${entities}" "${extent}" --no-klasouzytki --out "${WORK_DIR}/out.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "legibility: exit ${rc}\n${err}")
endif()
expect_texts("legibility" "${out}" log
             "Uczytelnij: geometria=1, stare_etykiety=1, zachowane=2"
             "Uczytelnij: 1 obiektow z etykietami"
             "Uczytelnij: 1 obiektów do etykietowania (polygon=1, line=0, point=0)"
             "Uczytelnij faza 4: 1 umieszczonych, 0 z kolizjami")
expect_stats("legibility" "${out}" 1 2 1 1 1 0 0 0)
string(JSON count GET "${out}" entities)
if(NOT count EQUAL 4)
    message(FATAL_ERROR "legibility: ${count} result entities, 4 expected:\n${out}")
endif()
string(REGEX MATCHALL "\\[[0-9]+%\\] [^\n]*" reports "${err}")
set(expected_reports "[5%] Przycinanie do zakresu..." "[15%] Separacja etykiet..." "[25%] Klasyfikacja obiektów..."
                     "[35%] Umieszczanie etykiet..." "[85%] Kompilowanie wyniku..." "[100%] Gotowe.")
if(NOT reports STREQUAL expected_reports)
    message(FATAL_ERROR "legibility: progress on standard error is\n${reports}\nnot\n${expected_reports}\n${err}")
endif()
if(err MATCHES "Uczytelnij")
    message(FATAL_ERROR "legibility: the log lines went to standard error:\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" changes "${WORK_DIR}/out.json" OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "changes of the legibility result: exit ${rc}")
endif()
file(READ "${WORK_DIR}/out.json" written)
string(JSON count LENGTH "${written}" entities)
if(NOT count EQUAL 4)
    message(FATAL_ERROR "legibility --out: ${count} entities")
endif()
# In order: the parcel, the elevation label, the label without a code, the new label.
string(JSON first_code GET "${written}" entities 0 gml_code)
string(JSON kept_text GET "${written}" entities 1 text_content)
string(JSON new_layer GET "${written}" entities 3 layer)
string(JSON new_text GET "${written}" entities 3 text_content)
string(JSON new_x GET "${written}" entities 3 points 0 0)
string(JSON new_y GET "${written}" entities 3 points 0 1)
if(NOT first_code STREQUAL "EGDE" OR NOT kept_text STREQUAL "101.25" OR NOT new_layer STREQUAL "EGDE_OPIS"
   OR NOT new_text STREQUAL "777" OR new_x LESS_EQUAL 0 OR new_x GREATER_EQUAL 20 OR new_y LESS_EQUAL 0
   OR new_y GREATER_EQUAL 10)
    message(FATAL_ERROR "legibility --out: ${first_code} ${kept_text} ${new_layer} ${new_text} at ${new_x} ${new_y}")
endif()

# With an explicit mode the land-use stage runs (report 70), also past --no-klasouzytki.
execute_process(COMMAND "${KALVIRON}" legibility "${entities}" "${extent}" --mode " Replace " --no-klasouzytki --json
                        --scale 1000
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT err MATCHES "\\[70%\\] Generowanie klasoużytków\\.\\.\\.")
    message(FATAL_ERROR "legibility --mode Replace: exit ${rc}\n${err}")
endif()
expect_stats("legibility --mode Replace" "${out}" 1 2 1 1 1 0 0 0)

# An unknown mode fails after the cut with the generator's message; nothing is written.
execute_process(COMMAND "${KALVIRON}" legibility "${entities}" "${extent}" --mode Bogus --out "${WORK_DIR}/bogus.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Nieznany tryb klasouzytkow: bogus" OR NOT err MATCHES "\\[70%\\]"
   OR NOT out STREQUAL "" OR EXISTS "${WORK_DIR}/bogus.json")
    message(FATAL_ERROR "legibility --mode Bogus: exit ${rc}\n${out}\n${err}")
endif()

# Wrong arguments: exit 2 before anything is read.
foreach(arguments "${entities}" "${entities};${extent};--scale;0" "${entities};${extent};--frobnicate")
    execute_process(COMMAND "${KALVIRON}" legibility ${arguments} OUTPUT_VARIABLE out ERROR_VARIABLE err
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "kalviron legibility: " OR NOT out STREQUAL "")
        message(FATAL_ERROR "legibility ${arguments}: exit ${rc}\n${err}")
    endif()
endforeach()

# The EGiB sample cut across a sheet: new labels, the result read back.
set(sample_entities "${WORK_DIR}/egib.json")
execute_process(COMMAND "${KALVIRON}" entities "${SAMPLES_DIR}/dane-EGiB.gml" --out "${sample_entities}"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "entities of the EGiB sample: exit ${rc}")
endif()
set(sheet "${WORK_DIR}/sheet.json")
file(WRITE "${sheet}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[8430800, 5723950], [8431100, 5723950], [8431100, 5724120], [8430800, 5724120]], "is_closed": true}
]}
]=])
execute_process(COMMAND "${KALVIRON}" legibility "${sample_entities}" "${sheet}" --out "${WORK_DIR}/egib-sheet.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "legibility of the EGiB sheet: exit ${rc}\n${err}")
endif()
string(JSON placed GET "${out}" stats nowe_etykiety)
string(JSON count GET "${out}" entities)
file(READ "${WORK_DIR}/egib-sheet.json" written)
string(JSON written_count LENGTH "${written}" entities)
if(NOT placed GREATER 0 OR NOT count EQUAL written_count)
    message(FATAL_ERROR "legibility of the EGiB sheet: ${placed} placed, ${count} / ${written_count} entities\n${out}")
endif()
execute_process(COMMAND "${KALVIRON}" changes "${WORK_DIR}/egib-sheet.json" OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "changes of the EGiB sheet: exit ${rc}")
endif()

# A screen with one vertex mistyped as (0, 0) under an extent thousands of
# kilometres wide: the cut makes no triangles along it and the run names it.
set(mistyped "${WORK_DIR}/mistyped.json")
file(WRITE "${mistyped}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "OTKY", "gml_local_id": "K1", "lineweight": 0, "points": [[0, 0], [5723943.77, 8431146.17]]}]}
]=])
set(wide "${WORK_DIR}/wide.json")
file(WRITE "${wide}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[-10, -10], [8000000, -10], [8000000, 8000000], [-10, 8000000]], "is_closed": true}]}
]=])
execute_process(COMMAND "${KALVIRON}" legibility "${mistyped}" "${wide}" --no-klasouzytki
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT err MATCHES "WARNING:sketchboard\\.window_cutter:Dekoracje encji OTKY K1 pominiete: generator zrobilby wiecej niz 50000 znakow")
    message(FATAL_ERROR "legibility of a mistyped screen: exit ${rc}:\n${out}\n${err}")
endif()
string(JSON count GET "${out}" entities)
if(NOT count EQUAL 3)
    message(FATAL_ERROR "legibility of a mistyped screen: ${count} entities:\n${out}")
endif()
