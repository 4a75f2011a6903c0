# Runs `kalviron puwg` on small inputs: -DKALVIRON=<host> -DWORK_DIR=<folder>.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
unset(ENV{KALVIRON_PL_GRID_001})
unset(ENV{KALVIRON_PUWG_KOREKTA_LOKALNA})

function(expect_match text pattern what)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: '${text}' does not match '${pattern}'")
    endif()
endfunction()

file(WRITE "${WORK_DIR}/in.txt" "5800000 6520000\n\n  5800100.5\t6520100.25  \r\n")
execute_process(COMMAND "${KALVIRON}" puwg 2177 2172 --local-adjustment off "${WORK_DIR}/in.txt"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "puwg 2177 2172 failed (${rc}): ${err}")
endif()
expect_match("${out}" "^[0-9]+\\.[0-9][0-9][0-9][0-9] [0-9]+\\.[0-9][0-9][0-9][0-9]\n[0-9]+\\.[0-9]+ [0-9]+\\.[0-9]+\n$"
             "two converted pairs")

# Back through standard input, frame given: the first point comes back.
file(WRITE "${WORK_DIR}/back.txt" "${out}")
execute_process(COMMAND "${KALVIRON}" puwg 2172 2177 --frame pl-etrf2000 INPUT_FILE "${WORK_DIR}/back.txt"
                RESULT_VARIABLE rc OUTPUT_VARIABLE back ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "puwg 2172 2177 failed (${rc}): ${err}")
endif()
expect_match("${back}" "^(5800000\\.0|5799999\\.9)[0-9]* (6520000\\.0|6519999\\.9)[0-9]*\n(5800100\\.[45])" "round trip")

# PL-1992.
execute_process(COMMAND "${KALVIRON}" puwg 2172 2180 INPUT_FILE "${WORK_DIR}/back.txt"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out92 ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "puwg 2172 2180 failed (${rc}): ${err}")
endif()
expect_match("${out92}" "^[0-9]+\\.[0-9]+ [0-9]+\\.[0-9]+\n[0-9]+\\.[0-9]+ [0-9]+\\.[0-9]+\n$" "PL-1992 pairs")

# Errors: an unsupported pair, a bad line, a bad frame (named before the
# pair or the PL-1992 options, as the conversion names it), options with PL-1992.
foreach(case IN ITEMS "2177;2180;nieobsługiwana para" "2177;2172;wiersz 2" "2177;2172;--frame;wgs84;Nieznana rama"
                      "2177;2180;--frame;wgs84;^kalviron puwg: Nieznana rama"
                      "2172;2180;--frame;wgs84;^kalviron puwg: Nieznana rama"
                      "2172;2180;--frame;PL-ETRF89;tylko układu PL-2000"
                      "2177;2172;--local-adjustment;yes;on albo off")
    list(POP_BACK case expected)
    file(WRITE "${WORK_DIR}/bad.txt" "5800000 6520000\n5800000 6520000,5\n")
    execute_process(COMMAND "${KALVIRON}" puwg ${case} "${WORK_DIR}/bad.txt"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0)
        message(FATAL_ERROR "puwg ${case} succeeded")
    endif()
    expect_match("${err}" "${expected}" "error of puwg ${case}")
endforeach()

execute_process(COMMAND "${KALVIRON}" puwg --status RESULT_VARIABLE rc OUTPUT_VARIABLE status ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "puwg --status failed (${rc}): ${err}")
endif()
string(JSON method GET "${status}" method)
string(JSON size GET "${status}" expected_size)
string(JSON available GET "${status}" available)
string(JSON searched LENGTH "${status}" searched)
if(NOT method STREQUAL "korekta_globalna" OR NOT size EQUAL 19635872 OR available OR searched LESS 3)
    message(FATAL_ERROR "unexpected status: ${status}")
endif()
