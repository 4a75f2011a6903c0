# Every kind of `kalviron document` has its row in the table of document
# types: the help of document lists each registered kind with the summary
# of its row, so a kind without a row shows an empty summary line.
#
#   cmake -DKALVIRON=... -P document_types_command.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${KALVIRON}" document --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kalviron document --help: exit ${rc}")
endif()
# (A kind's name line, then its summary line; a ";" would split the list.)
string(REPLACE ";" "," lines "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*\n      [^\n]*" kind_lines "${lines}")
list(LENGTH kind_lines kind_count)
if(kind_count LESS 13)
    message(FATAL_ERROR "kalviron document --help lists ${kind_count} kinds:\n${help}")
endif()
foreach(line IN LISTS kind_lines)
    if(NOT line MATCHES "^\n  ([a-z][a-z-]*)\n      [^ \n][^\n]*$")
        string(REGEX MATCH "^\n  ([a-z][a-z-]*)" _ "${line}")
        message(FATAL_ERROR "kalviron document: kind ${CMAKE_MATCH_1} has no row in the table of document types "
                            "(no summary):\n${help}")
    endif()
endforeach()
