# kalviron point-match: the EGiB sample against itself gives only "match";
# a small hand-written square whose new state is rotated, with one attribute
# changed and one point added on a side, in the three modes; a tolerance
# narrower than a shift; bad arguments exit 2, unreadable files 1.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P point_match_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(sample "${SAMPLES_DIR}/dane-EGiB.gml")
set(extract "${WORK_DIR}/extract.json")

execute_process(COMMAND "${KALVIRON}" extract "${sample}" OUTPUT_FILE "${extract}" ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "extract failed (${rc}):\n${err}")
endif()

# The sample against itself: one "match" per distinct point, each pairing a
# point with itself; standard output holds the JSON document alone.
execute_process(COMMAND "${KALVIRON}" point-match "${extract}" "${extract}" --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "point-match of the sample failed (${rc}):\n${err}")
endif()
string(JSON points LENGTH "${out}" punkty_bazowe)
string(JSON new_points LENGTH "${out}" punkty_nowe)
string(JSON events LENGTH "${out}" wydarzenia)
# 84 distinct coordinates on the rings of the sample's parcels (80 of them
# register boundary points).
if(NOT points EQUAL 84 OR NOT new_points EQUAL 84 OR NOT events EQUAL 84)
    message(FATAL_ERROR "point-match of the sample: ${points} base, ${new_points} new points, ${events} events")
endif()
math(EXPR last "${events} - 1")
set(seen "")
foreach(index RANGE ${last})
    string(JSON typ GET "${out}" wydarzenia ${index} typ)
    string(JSON baz GET "${out}" wydarzenia ${index} idx_baz)
    string(JSON now GET "${out}" wydarzenia ${index} idx_now)
    if(NOT typ STREQUAL "match" OR NOT baz EQUAL now)
        message(FATAL_ERROR "point-match of the sample: event ${index} is ${typ} ${baz} ${now}")
    endif()
    list(APPEND seen ${baz})
endforeach()
list(REMOVE_DUPLICATES seen)
list(LENGTH seen distinct)
if(NOT distinct EQUAL 84)
    message(FATAL_ERROR "point-match of the sample: ${distinct} distinct points paired, not 84")
endif()

# A parcel list in which one parcel has no boundary points is still a parcel
# list: against itself it gives one "match" per point of the other parcel.
file(WRITE "${WORK_DIR}/parcels.json" [=[[
 {"nr": "1", "_points": [{"x": 0, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}, {"x": 0, "y": 0}]},
 {"nr": "2"}]]=])
execute_process(COMMAND "${KALVIRON}" point-match "${WORK_DIR}/parcels.json" "${WORK_DIR}/parcels.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "match baz[0] now[0]\nmatch baz[1] now[1]\nmatch baz[2] now[2]\n")
    message(FATAL_ERROR "point-match of a parcel without points (${rc}):\n${out}\n${err}")
endif()

# A square 10 m by 10 m; the new state starts at its second corner, point 2
# moved 4 mm with a changed monumentation, point 9 added on the side 3-4.
file(WRITE "${WORK_DIR}/base.json" [=[[
 {"id_punktu": "1", "x": 0, "y": 0, "spd": "1", "isd": "1", "stb": "1", "operat": "P.1"},
 {"id_punktu": "2", "x": 10, "y": 0, "spd": "1", "isd": "1", "stb": "1", "operat": "P.1"},
 {"id_punktu": "3", "x": 10, "y": 10, "spd": "1", "isd": "1", "stb": "1", "operat": "P.1"},
 {"id_punktu": "4", "x": 0, "y": 10, "spd": "1", "isd": "1", "stb": "1", "operat": "P.1"}]]=])
file(WRITE "${WORK_DIR}/new.json" [=[[
 {"id_punktu": "2", "x": 10, "y": 0.004, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
 {"id_punktu": "3", "x": 10, "y": 10, "spd": "1", "isd": "1", "stb": "1", "operat": "P.1"},
 {"id_punktu": "9", "x": 5, "y": 10, "spd": "1", "isd": "1", "stb": "1", "operat": "P.2"},
 {"id_punktu": "4", "x": 0, "y": 10, "spd": "1", "isd": "1", "stb": "1", "operat": "P.1"},
 {"id_punktu": "1", "x": 0, "y": 0, "spd": "1", "isd": "1", "stb": "1", "operat": "P.1"}]]=])

function(expect_events label expected)
    execute_process(COMMAND "${KALVIRON}" point-match "${WORK_DIR}/base.json" "${WORK_DIR}/new.json" ${ARGN}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    # Only the event lines: console lines of the matchers start with "[" or blanks.
    string(REGEX REPLACE "(^|\n)[[ ][^\n]*" "" events "${out}")
    string(STRIP "${events}" events)
    if(NOT rc EQUAL 0 OR NOT events STREQUAL expected)
        message(FATAL_ERROR "point-match ${label} (${rc}):\n${out}\n${err}\nexpected:\n${expected}")
    endif()
endfunction()

expect_events("--mode sequence" "match baz[0] now[4]
modified baz[1] now[0] zmienione: stb
match baz[2] now[1]
new now[2]
match baz[3] now[3]" --mode sequence)
expect_events("--mode sequence --tolerance 0.003" "match baz[0] now[4]
deleted baz[1]
new now[0]
match baz[2] now[1]
new now[2]
match baz[3] now[3]" --mode sequence --tolerance 0.003)
expect_events("auto" "modified baz[1] now[0] zmienione: stb
match baz[2] now[1]
match baz[3] now[3]
match baz[0] now[4]
new now[2]")
expect_events("--mode division" "match baz[0] now[4]
modified baz[1] now[0] zmienione: stb
match baz[2] now[1]
new_podzialowy now[2]
match baz[3] now[3]" --mode division)

# The division events as JSON, console lines on standard error.
execute_process(COMMAND "${KALVIRON}" point-match "${WORK_DIR}/base.json" "${WORK_DIR}/new.json" --mode division --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON mode GET "${out}" tryb)
string(JSON typ GET "${out}" wydarzenia 3 typ)
string(JSON now GET "${out}" wydarzenia 3 idx_now)
string(JSON x GET "${out}" punkty_nowe 2 x)
if(NOT rc EQUAL 0 OR NOT mode STREQUAL "division" OR NOT typ STREQUAL "new_podzialowy" OR NOT now EQUAL 2
   OR NOT x STREQUAL "5" OR NOT err MATCHES "PODZIAL DOPASOWANIE")
    message(FATAL_ERROR "point-match --mode division --json (${rc}):\n${out}\n${err}")
endif()

function(expect_refusal label code pattern)
    execute_process(COMMAND "${KALVIRON}" point-match ${ARGN}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL code OR NOT err MATCHES "${pattern}" OR NOT out STREQUAL "")
        message(FATAL_ERROR "point-match ${label}: ${rc}\n${out}${err}")
    endif()
endfunction()

set(b "${WORK_DIR}/base.json")
set(n "${WORK_DIR}/new.json")
expect_refusal("with one file" 2 "podaj dwa pliki" "${b}")
expect_refusal("--mode other" 2 "nieznany tryb other" "${b}" "${n}" --mode other)
expect_refusal("--mode without a value" 2 "--mode wymaga wartości" "${b}" "${n}" --mode)
expect_refusal("--tolerance abc" 2 "--tolerance musi być liczbą" "${b}" "${n}" --mode sequence --tolerance abc)
expect_refusal("--tolerance -1" 2 "--tolerance musi być liczbą nieujemną" "${b}" "${n}" --mode sequence --tolerance -1)
expect_refusal("--tolerance with auto" 2 "nie dotyczy trybu auto" "${b}" "${n}" --tolerance 0.02)
expect_refusal("an unknown option" 2 "nieznana opcja --fast" "${b}" "${n}" --fast)
expect_refusal("a missing file" 1 "nie można otworzyć pliku" "${b}" "${WORK_DIR}/missing.json")
file(WRITE "${WORK_DIR}/broken.json" "[{\"x\": ")
expect_refusal("broken JSON" 1 "nie jest poprawnym JSON" "${WORK_DIR}/broken.json" "${n}")
file(WRITE "${WORK_DIR}/object.json" "{\"x\": 5}")
expect_refusal("an object" 1 "nie zawiera listy punktów ani działek" "${b}" "${WORK_DIR}/object.json")
file(WRITE "${WORK_DIR}/numbers.json" "[1, 2]")
expect_refusal("a list of numbers" 1 "element 0 pliku .* nie jest punktem" "${WORK_DIR}/numbers.json" "${n}")
file(WRITE "${WORK_DIR}/parcels_and_number.json" "[{\"nr\": \"1\", \"_points\": [{\"x\": 1, \"y\": 2}]}, 7]")
expect_refusal("a parcel list holding a number" 1 "^kalviron point-match: element 1 listy działek pliku [^\n]* nie jest działką \\(jest liczba 7\\)\n$"
               "${WORK_DIR}/parcels_and_number.json" "${n}")
file(WRITE "${WORK_DIR}/points_object.json" "[{\"nr\": \"1\", \"_points\": {\"x\": 1}}]")
expect_refusal("a parcel whose points are an object" 1 "pole _points działki 1 \\(element 0 pliku [^\n]*\\) nie jest listą punktów \\(jest obiekt\\)"
               "${WORK_DIR}/points_object.json" "${n}")
