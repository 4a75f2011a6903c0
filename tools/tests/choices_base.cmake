# kalviron choices with a base GML: the entities of the EGiB sample, nothing
# changed, give every inheritance and contour list empty; a missing value of
# --base is a usage error.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P choices_base.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(sample "${SAMPLES_DIR}/dane-EGiB.gml")
set(entities "${WORK_DIR}/entities.json")

execute_process(COMMAND "${KALVIRON}" entities "${sample}" --out "${entities}"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "entities failed (${rc}):\n${err}")
endif()

execute_process(COMMAND "${KALVIRON}" choices "${entities}" --base "${sample}" --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "choices --base failed (${rc}):\n${err}")
endif()
foreach(list znajdz_niejednoznaczne_dziedziczenie_adresow_egib znajdz_niejednoznaczne_dziedziczenie_jrg2_egib
             znajdz_przypisania_kw_egib znajdz_dzialki_dla_zmienionych_konturow_egib)
    string(JSON length ERROR_VARIABLE json_error LENGTH "${out}" ${list})
    if(json_error OR NOT length EQUAL 0)
        message(FATAL_ERROR "choices --base: ${list} is not an empty list (${json_error}${length})")
    endif()
endforeach()

execute_process(COMMAND "${KALVIRON}" choices "${entities}" --base
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "po --base podaj plik bazowego GML")
    message(FATAL_ERROR "choices --base without a file: ${rc}\n${err}")
endif()
