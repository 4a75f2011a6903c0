# Seeds a project from the EGiB sample with `kalviron project init` and runs
# the mapping checks on it.
#   -DKALVIRON=... -DCHECKS=... -DSAMPLES=... -DWORK_DIR=...
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(database "${WORK_DIR}/projekt.sqlite")
# A copy of the sample, which the checks touch and change at the end.
set(gml "${WORK_DIR}/dane-EGiB.gml")
file(COPY_FILE "${SAMPLES}/dane-EGiB.gml" "${gml}")
execute_process(COMMAND "${KALVIRON}" project init "${database}" --gml "${gml}"
                        --folder "${WORK_DIR}/operat"
                OUTPUT_VARIABLE printed ERROR_VARIABLE console RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "project init failed (${rc}): ${console}")
endif()
string(REGEX MATCH "[0-9]+[ \t\r\n]*$" project "${printed}")
string(STRIP "${project}" project)
if(project STREQUAL "")
    message(FATAL_ERROR "project init printed no id: ${printed}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "KAL_MAPPING_E2E_DATABASE=${database}"
                        "KAL_MAPPING_E2E_PROJECT=${project}" "KAL_MAPPING_E2E_GML=${gml}" "${CHECKS}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mapping checks failed (${rc})")
endif()
