# Runs `kalviron points` on small lists: -DKALVIRON=<host> -DWORK_DIR=<folder>.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A space list with a byte order mark before its header, and a tab list in
# Windows-1250 ("Łą" is A3 B9 there), written byte by byte.
string(ASCII 239 187 191 bom)
string(ASCII 9 tab)
file(WRITE "${WORK_DIR}/bom.txt" "${bom}Nr X Y H\n12 5800000.10 6520000.20 101.5\n")
string(ASCII 163 185 laka_head)
file(WRITE "${WORK_DIR}/cp1250.txt" "Nr${tab}X${tab}Y${tab}kod\n1${tab}10${tab}20${tab}${laka_head}ka\n")
execute_process(COMMAND "${KALVIRON}" points "${WORK_DIR}/cp1250.txt" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "points of cp1250.txt failed (${rc}): ${err}")
endif()
string(JSON kod GET "${out}" punkty 0 kod)
if(NOT kod STREQUAL "Łąka")
    message(FATAL_ERROR "cp1250.txt: kod '${kod}'")
endif()

execute_process(COMMAND "${KALVIRON}" points "${WORK_DIR}/bom.txt" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "points of bom.txt failed (${rc}): ${err}")
endif()
string(JSON id GET "${out}" punkty 0 id)
string(JSON count GET "${out}" metadane parsed_points)
if(NOT id STREQUAL "12" OR NOT count EQUAL 1)
    message(FATAL_ERROR "bom.txt: point ${id}, ${count} points: ${out}")
endif()

# Fields separated by commas or by semicolons only: refused with the reason.
file(WRITE "${WORK_DIR}/comma.txt" "1,5800000.10,6520000.20\n2,5800001.10,6520001.20\n")
file(WRITE "${WORK_DIR}/semicolon.txt" "Nr\;X\;Y\n1\;5800000,10\;6520000,20\n")
foreach(name IN ITEMS comma semicolon)
    execute_process(COMMAND "${KALVIRON}" points "${WORK_DIR}/${name}.txt"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 1)
        message(FATAL_ERROR "points of ${name}.txt: exit ${rc}, expected 1: ${out}")
    endif()
    if(NOT err MATCHES "Nie rozpoznano separatora pól w wykazie punktów [^\n]*${name}\\.txt: wiersz [0-9]+ ma pola rozdzielone przecinkami lub średnikami")
        message(FATAL_ERROR "points of ${name}.txt: ${err}")
    endif()
endforeach()
