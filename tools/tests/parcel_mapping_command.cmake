# kalviron parcel-mapping: the EGiB sample mapped onto itself gives every
# parcel its own number; a parcel divided by hand maps to both halves, unless
# the overlap asked for exceeds them; bad arguments exit 2, unreadable files 1.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P parcel_mapping_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(sample "${SAMPLES_DIR}/dane-EGiB.gml")
set(extract "${WORK_DIR}/extract.json")

execute_process(COMMAND "${KALVIRON}" extract "${sample}" OUTPUT_FILE "${extract}" ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "extract failed (${rc}):\n${err}")
endif()

execute_process(COMMAND "${KALVIRON}" parcel-mapping "${extract}" "${extract}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "parcel-mapping of the sample failed (${rc}):\n${err}")
endif()
string(JSON keys LENGTH "${out}")
if(NOT keys EQUAL 29)
    message(FATAL_ERROR "parcel-mapping of the sample: ${keys} keys, not 29:\n${out}")
endif()
foreach(index RANGE 28)
    string(JSON nr MEMBER "${out}" ${index})
    string(JSON count LENGTH "${out}" "${nr}")
    string(JSON first GET "${out}" "${nr}" 0)
    if(NOT count EQUAL 1 OR NOT first STREQUAL nr)
        message(FATAL_ERROR "parcel-mapping: ${nr} does not map to itself alone:\n${out}")
    endif()
endforeach()

# Parcel 5 (10 m by 10 m) divided into 5/1 and 5/2; 6 only touches it.
file(WRITE "${WORK_DIR}/old.json" [=[[{"nr": "5", "_points": [[0, 0], [10, 0], [10, 10], [0, 10]]}]]=])
file(WRITE "${WORK_DIR}/new.json" [=[[
  {"nr": "6", "_points": [[10, 0], [20, 0], [20, 10], [10, 10]]},
  {"nr": "5/2", "_points": [{"x": 5, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}, {"x": 5, "y": 10}]},
  {"nr": "5/1", "_points": [[0, 0], [5, 0], [5, 10], [0, 10]]}
]]=])
execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/old.json" "${WORK_DIR}/new.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX REPLACE "[ \n]" "" compact "${out}")
if(NOT rc EQUAL 0 OR NOT compact STREQUAL [=[{"5":["5/2","5/1"]}]=])
    message(FATAL_ERROR "parcel-mapping of a division (${rc}): ${out}\n${err}")
endif()
# Each half overlaps by 50 m2: a threshold of 50 leaves no key.
execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/old.json" "${WORK_DIR}/new.json" --min-overlap 50
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX REPLACE "[ \n]" "" compact "${out}")
if(NOT rc EQUAL 0 OR NOT compact STREQUAL "{}")
    message(FATAL_ERROR "parcel-mapping --min-overlap 50 (${rc}): ${out}\n${err}")
endif()

# Parcel 5 (100 m by 100 m): its eastern neighbour 9 reaches over its side by
# a sliver (a shared vertex re-surveyed 0.01 m off), 8 by half a square metre
# of real land.  The sliver pair is left out, the small one kept, each told.
file(WRITE "${WORK_DIR}/sliver_old.json" [=[[{"nr": "5", "_points": [[0, 0], [100, 0], [100, 100], [0, 100]]}]]=])
file(WRITE "${WORK_DIR}/sliver_new.json" [=[[
  {"nr": "9", "_points": [[100, 0], [200, 0], [200, 100], [100, 100], [99.99, 50]]},
  {"nr": "5", "_points": [[0, 0], [100, 0], [100, 100], [0, 100]]},
  {"nr": "8", "_points": [[-1, 0], [0.5, 0], [0.5, 1], [-1, 1]]}
]]=])
execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/sliver_old.json" "${WORK_DIR}/sliver_new.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX REPLACE "[ \n]" "" compact "${out}")
set(sliver_warning "Ostrzeżenie: pominięto parę działek 5 → 9: ich pokrycie to same skrawki wzdłuż granicy (0,50 m², średnia szerokość 0,0050 m)\n")
set(small_warning "Ostrzeżenie: działka 5 przechodzi w 8 przez pokrycie mniejsze niż 1 m² (0,50 m², średnia szerokość 0,3333 m)\n")
if(NOT rc EQUAL 0 OR NOT compact STREQUAL [=[{"5":["5","8"]}]=] OR NOT err STREQUAL "${sliver_warning}${small_warning}")
    message(FATAL_ERROR "parcel-mapping of a sliver and a small overlap (${rc}): ${out}\n${err}")
endif()

execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/old.json" "${WORK_DIR}/new.json" --min-overlap abc
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "--min-overlap musi być liczbą")
    message(FATAL_ERROR "parcel-mapping --min-overlap abc: ${rc}\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/old.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "podaj dwa pliki")
    message(FATAL_ERROR "parcel-mapping with one file: ${rc}\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/old.json" "${WORK_DIR}/missing.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "nie można otworzyć pliku" OR NOT out STREQUAL "")
    message(FATAL_ERROR "parcel-mapping of a missing file: ${rc}\n${out}${err}")
endif()
file(WRITE "${WORK_DIR}/broken.json" "[{\"nr\": ")
execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/broken.json" "${WORK_DIR}/new.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "nie jest poprawnym JSON")
    message(FATAL_ERROR "parcel-mapping of broken JSON: ${rc}\n${err}")
endif()
file(WRITE "${WORK_DIR}/object.json" "{\"nr\": 5}")
execute_process(COMMAND "${KALVIRON}" parcel-mapping "${WORK_DIR}/object.json" "${WORK_DIR}/new.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "nie zawiera listy działek")
    message(FATAL_ERROR "parcel-mapping of an object: ${rc}\n${err}")
endif()
