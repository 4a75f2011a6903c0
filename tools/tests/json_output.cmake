# Runs the command-line host as a pipe into a JSON reader would: standard
# output must be the JSON document alone, the console lines on standard
# error, and the document the same whatever the number of threads.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P json_output.cmake

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")

# Fails unless `text` is one JSON document of `type` (ARRAY or OBJECT) and nothing else.
function(expect_json_alone what text type)
    string(STRIP "${text}" stripped)
    string(SUBSTRING "${stripped}" 0 1 first)
    string(LENGTH "${stripped}" length)
    if(length GREATER 0)
        math(EXPR last_at "${length} - 1")
        string(SUBSTRING "${stripped}" ${last_at} 1 last)
    else()
        set(last "")
    endif()
    string(JSON found ERROR_VARIABLE json_error TYPE "${stripped}")
    if(json_error OR NOT found STREQUAL type OR NOT first MATCHES "^[[{]$" OR NOT last MATCHES "^[]}]$")
        string(SUBSTRING "${stripped}" 0 300 head)
        message(FATAL_ERROR "${what}: standard output is not one JSON ${type} alone "
                            "(${json_error}); it begins:\n${head}")
    endif()
endfunction()

set(studnia "${SOURCE_DIR}/examples/drawing_loader/gesut-studnia.gml")

# read --json: records on standard output, the reader's lines on standard error.
run_kalviron(out err rc read "${studnia}" --json)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "read --json failed (${rc}):\n${err}")
endif()
expect_json_alone("read --json" "${out}" ARRAY)
string(JSON records LENGTH "${out}")
if(NOT records EQUAL 6)
    message(FATAL_ERROR "read --json: ${records} records, 6 expected")
endif()
if(NOT err MATCHES "\\[ROR IZU\\] Zaimportowano 6 obiektow")
    message(FATAL_ERROR "read --json: the reader's closing line is not on standard error:\n${err}")
endif()

# One thread or several: the same document.
foreach(sample dane-EGiB.gml dane-GESUT.gml dane-BDOT500.gml)
    set(file "${SAMPLES_DIR}/${sample}")
    run_kalviron(one one_err one_rc --threads 1 read "${file}" --json)
    run_kalviron(many many_err many_rc --threads 4 read "${file}" --json)
    expect_json_alone("read ${sample} --threads 1" "${one}" ARRAY)
    if(NOT one STREQUAL many)
        message(FATAL_ERROR "read ${sample}: --threads 1 and --threads 4 give different records")
    endif()
endforeach()

# export-full prints its result as JSON, alone on standard output.
file(REMOVE_RECURSE "${WORK_DIR}")
run_kalviron(out err rc export-full "${SOURCE_DIR}/examples/export/zasob-GESUT.gml" "${WORK_DIR}" demo
             --xsd-dir "${SCHEMAS_DIR}/registers" --catalog "${SCHEMAS_DIR}/ogc/catalog.xml")
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "export-full failed (${rc}):\n${err}")
endif()
expect_json_alone("export-full" "${out}" OBJECT)
string(JSON written GET "${out}" pliki 0)
if(NOT written MATCHES "demo-GESUT\\.gml$")
    message(FATAL_ERROR "export-full: unexpected result ${written}")
endif()
if(NOT err MATCHES "\\[EXPORT GML\\] Wyeksportowano 3 obiektow")
    message(FATAL_ERROR "export-full: the export's console line is not on standard error:\n${err}")
endif()

# A thread count must be a whole number from 1.
foreach(bad 0 -1 abc "")
    run_kalviron(out err rc --threads "${bad}" read "${studnia}")
    if(NOT rc EQUAL 2 OR NOT err MATCHES "liczb")
        message(FATAL_ERROR "--threads '${bad}' was accepted (${rc}):\n${out}${err}")
    endif()
endforeach()
