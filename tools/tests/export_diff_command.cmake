# kalviron export-diff: the versioned differential export of an entity file
# of the BDOT500 sample against the sample: nothing changed writes nothing,
# one moved fence vertex publishes one file with its schema beside it, and a
# base name outside the folder, an unknown choice or a choice of NaN is
# refused.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P export_diff_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/out")

function(run_kalviron out_var rc_var)
    execute_process(COMMAND "${KALVIRON}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        message(FATAL_ERROR "${what}: ${actual}, expected ${expected}")
    endif()
endfunction()

set(source "${SAMPLES_DIR}/dane-BDOT500.gml")
set(schemas --xsd-dir "${SCHEMAS_DIR}/registers" --catalog "${SCHEMAS_DIR}/ogc/catalog.xml")
run_kalviron(out rc entities "${source}" --out "${WORK_DIR}/entities.json")
expect_equal("entities: exit code" "${rc}" 0)

# Nothing changed: no file.
run_kalviron(out rc export-diff "${WORK_DIR}/entities.json" "${source}" "${WORK_DIR}/out" wynik
             --registers BDOT500 ${schemas} --json)
expect_equal("unchanged: exit code" "${rc}" 0)
string(JSON no_changes GET "${out}" wynik no_changes)
expect_equal("unchanged: no_changes" "${no_changes}" ON)
file(GLOB written "${WORK_DIR}/out/*")
expect_equal("unchanged: files" "${written}" "")

# A base name that leaves the folder: the reason on standard error.
execute_process(COMMAND "${KALVIRON}" export-diff "${WORK_DIR}/entities.json" "${source}" "${WORK_DIR}/out"
                        ../wynik --registers BDOT500 ${schemas}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect_equal("base name: exit code" "${rc}" 1)
if(NOT err MATCHES "bledy: Nazwa bazowa plikow eksportu" OR out MATCHES "Nazwa bazowa plikow eksportu")
    message(FATAL_ERROR "base name: no refusal on stderr alone:\n${out}\n${err}")
endif()

# An unknown choice.
file(WRITE "${WORK_DIR}/choices.json" "{\"nie_ma_takiego\": 1}")
run_kalviron(out rc export-diff "${WORK_DIR}/entities.json" "${source}" "${WORK_DIR}/out" wynik
             --choices "${WORK_DIR}/choices.json")
expect_equal("unknown choice: exit code" "${rc}" 2)
# A choice of NaN, which JSON has not: refused at reading, its place named.
file(WRITE "${WORK_DIR}/choices.json" "{\"coordinate_decimals\": NaN}")
execute_process(COMMAND "${KALVIRON}" export-diff "${WORK_DIR}/entities.json" "${source}" "${WORK_DIR}/out" wynik
                        --choices "${WORK_DIR}/choices.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "nie można odczytać pliku wyborów [^\n]*: Niepoprawny tekst JSON: NaN nie jest liczbą JSON \\(wiersz 1, kolumna 25, znak 24. pole coordinate_decimals\\)")
    message(FATAL_ERROR "choice of NaN: exit ${rc}, stderr:\n${err}")
endif()

# One fence vertex moved by less than a metre.
file(READ "${WORK_DIR}/entities.json" json)
string(JSON count LENGTH "${json}" entities)
math(EXPR last "${count} - 1")
set(moved "")
foreach(i RANGE ${last})
    string(JSON code ERROR_VARIABLE missing GET "${json}" entities ${i} gml_code)
    string(JSON status ERROR_VARIABLE missing GET "${json}" entities ${i} gml_status)
    string(JSON type ERROR_VARIABLE missing GET "${json}" entities ${i} entity_type)
    if(code MATCHES "^OTO[OBFG]$" AND status STREQUAL "from_gml" AND type STREQUAL "LWPOLYLINE")
        string(JSON x GET "${json}" entities ${i} points 0 0)
        string(REGEX REPLACE "\\..*$" "" whole "${x}")
        string(JSON json SET "${json}" entities ${i} points 0 0 "${whole}.5")
        string(JSON json SET "${json}" entities ${i} gml_status "\"modified\"")
        string(JSON moved GET "${json}" entities ${i} gml_local_id)
        break()
    endif()
endforeach()
if(moved STREQUAL "")
    message(FATAL_ERROR "no fence in the sample")
endif()
file(WRITE "${WORK_DIR}/changed.json" "${json}")
run_kalviron(out rc export-diff "${WORK_DIR}/changed.json" "${source}" "${WORK_DIR}/out" wynik
             --registers BDOT500 ${schemas} --json)
expect_equal("moved: exit code" "${rc}" 0)
string(JSON modified GET "${out}" wynik zmodyfikowane)
expect_equal("moved: modified" "${modified}" 1)
string(JSON files LENGTH "${out}" wynik pliki)
expect_equal("moved: files" "${files}" 1)
if(NOT EXISTS "${WORK_DIR}/out/wynik-BDOT500.gml" OR NOT EXISTS "${WORK_DIR}/out/BDOT500_1.3.XSD")
    message(FATAL_ERROR "moved: the file or its schema is missing")
endif()
file(READ "${WORK_DIR}/out/wynik-BDOT500.gml" written)
string(FIND "${written}" "${moved}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "moved: ${moved} is not in the file")
endif()
