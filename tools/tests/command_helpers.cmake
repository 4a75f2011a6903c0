# Shared by the command tests: run_kalviron(OUT ERR RC args...) runs the
# command-line host (KALVIRON) and hands back its standard output, standard
# error and exit status; expect_equal(WHAT ACTUAL EXPECTED) stops the test
# when the two differ; sha256_of(OUT PATH) gives the SHA-256 of a file (to
# show that a run left it byte for byte as it was).

function(run_kalviron out_var err_var rc_var)
    execute_process(COMMAND "${KALVIRON}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${err_var} "${err}" PARENT_SCOPE)
    set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        message(FATAL_ERROR "${what}: '${actual}', expected '${expected}'")
    endif()
endfunction()

function(sha256_of out_var path)
    file(SHA256 "${path}" digest)
    set(${out_var} "${digest}" PARENT_SCOPE)
endfunction()
