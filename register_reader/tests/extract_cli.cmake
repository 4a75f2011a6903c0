# Runs `kalviron extract` on the register sample, on its first half and on
# files that are no register at all:
# -DKALVIRON=<host> -DSAMPLES_DIR=<samples folder> -DWORK_DIR=<folder>.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(sample "${SAMPLES_DIR}/dane-EGiB.gml")

function(expect_match text pattern what)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: '${text}' does not match '${pattern}'")
    endif()
endfunction()

# The whole sample: read, exit 0.
execute_process(COMMAND "${KALVIRON}" extract "${sample}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "extract of the sample failed (${rc}): ${err}")
endif()
string(JSON status GET "${out}" status_odczytu)
string(JSON buildings LENGTH "${out}" buildings)
if(NOT status STREQUAL "ok" OR buildings EQUAL 0)
    message(FATAL_ERROR "sample: status ${status}, ${buildings} buildings")
endif()

# Its first half, an empty file and a text without markup: the read fails,
# nothing is listed, exit 1 with the reason.
file(SIZE "${sample}" size)
math(EXPR half "${size} / 2")
file(READ "${sample}" head LIMIT ${half})
file(WRITE "${WORK_DIR}/half.gml" "${head}")
file(WRITE "${WORK_DIR}/empty.gml" "")
file(WRITE "${WORK_DIR}/text.gml" "to nie jest GML\n")
foreach(name IN ITEMS half empty text)
    set(path "${WORK_DIR}/${name}.gml")
    execute_process(COMMAND "${KALVIRON}" extract "${path}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 1)
        message(FATAL_ERROR "extract of ${name}.gml: exit ${rc}, expected 1: ${err}")
    endif()
    expect_match("${err}" "Krytyczny błąd parsowania: plik „[^\n]*${name}\\.gml” nie jest poprawnym dokumentem XML: błąd w wierszu [0-9]+, kolumnie [0-9]+; "
                 "message of ${name}.gml")
    expect_match("${err}" "\nkalviron extract: nie odczytano pliku [^\n]*${name}\\.gml: plik „" "closing line of ${name}.gml")
    string(JSON status GET "${out}" status_odczytu)
    if(NOT status STREQUAL "blad")
        message(FATAL_ERROR "${name}.gml: status ${status}")
    endif()
    foreach(list IN ITEMS parcels buildings punkty_graniczne kontury_uzytkow kontury_klasyfikacyjne)
        string(JSON count LENGTH "${out}" ${list})
        if(NOT count EQUAL 0)
            message(FATAL_ERROR "${name}.gml: ${count} ${list}")
        endif()
    endforeach()
endforeach()
