# kalviron styles: the styles and conversion counts of the utility sample,
# at true width at 1:100 and plain at 1:500, and the exit codes.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -P styles_command.cmake

function(run_kalviron out_var rc_var)
    execute_process(COMMAND "${KALVIRON}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

set(source "${SAMPLES_DIR}/dane-GESUT.gml")
foreach(case "100|5" "500|0")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 scale)
    list(GET case 1 wide)
    run_kalviron(out rc styles "${source}" --scale ${scale})
    if(NOT rc EQUAL 0 OR NOT out MATCHES "Obiekty: 197\n")
        message(FATAL_ERROR "styles --scale ${scale}: exit ${rc}:\n${out}")
    endif()
    # A pipe at true width: its axis and two edges, the edges decorations.
    string(REGEX MATCHALL "kod: SU[WK]P[^\n]*encje: 3 \\| dekoracje: 2\n" lines "${out}")
    list(LENGTH lines count)
    if(NOT count EQUAL wide)
        message(FATAL_ERROR "styles --scale ${scale}: ${count} pipes at true width, expected ${wide}")
    endif()
endforeach()

run_kalviron(out rc styles "${source}" --json)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "styles --json: exit ${rc}")
endif()
string(JSON rows LENGTH "${out}")
string(JSON first_code GET "${out}" 0 gml_code)
string(JSON first_layer GET "${out}" 0 layer)
if(NOT rows EQUAL 197 OR first_code STREQUAL "" OR first_layer STREQUAL "")
    message(FATAL_ERROR "styles --json: ${rows} rows, first ${first_code} on ${first_layer}")
endif()

run_kalviron(out rc styles)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "styles without a file: exit ${rc}")
endif()
run_kalviron(out rc styles "${SAMPLES_DIR}/brak.gml")
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "styles of a missing file: exit ${rc}")
endif()
