# kalviron entities: the drawing import of the register samples, its summary
# JSON and exit codes, and the entity file read back by kalviron changes
# without a change line.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P entities_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")

function(expect_equal what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        message(FATAL_ERROR "${what}: ${actual}, expected ${expected}")
    endif()
endfunction()

# sample, group, converted objects, with --historical
set(cases "dane-EGiB.gml|EGIB|181|181" "dane-BDOT500.gml|BDOT|181|182" "dane-GESUT.gml|GESUT|197|204")
foreach(row IN LISTS cases)
    string(REPLACE "|" ";" case "${row}")
    list(GET case 0 sample)
    list(GET case 1 group)
    list(GET case 2 objects)
    list(GET case 3 historical_objects)
    set(source "${SAMPLES_DIR}/${sample}")
    set(entities "${WORK_DIR}/${sample}.json")
    foreach(mode plain historical)
        set(flags "")
        set(expected ${objects})
        if(mode STREQUAL "historical")
            set(flags --historical)
            set(expected ${historical_objects})
        endif()
        run_kalviron(out err rc entities "${source}" --out "${entities}" ${flags})
        expect_equal("entities ${sample} ${mode}: exit code" "${rc}" 0)
        string(JSON epsg GET "${out}" epsg)
        expect_equal("entities ${sample} ${mode}: EPSG" "${epsg}" 2179)
        string(JSON count GET "${out}" summary objects)
        expect_equal("entities ${sample} ${mode}: objects" "${count}" ${expected})
        string(JSON grouped GET "${out}" summary groups ${group})
        expect_equal("entities ${sample} ${mode}: group ${group}" "${grouped}" ${expected})
        string(JSON errors LENGTH "${out}" errors)
        expect_equal("entities ${sample} ${mode}: errors" "${errors}" 0)

        # The drawn entities and the labels of the objects.
        string(JSON entity_count GET "${out}" summary entities)
        run_kalviron(changes changes_err changes_rc changes "${entities}")
        expect_equal("changes ${sample} ${mode}: exit code" "${changes_rc}" 0)
        if(NOT changes MATCHES "Encje: ${entity_count}, ze zmianami: 0")
            message(FATAL_ERROR "changes ${sample} ${mode}: not every entity is unchanged:\n${changes}")
        endif()
        if(entity_count LESS ${expected})
            message(FATAL_ERROR "changes ${sample} ${mode}: ${entity_count} entities for ${expected} objects")
        endif()
        # A label entity's line says that it is a label (the register's labels
        # go to no object here: nothing is new or modified).
        if(sample STREQUAL "dane-EGiB.gml" AND NOT changes MATCHES "\\| etykieta obiektu: nieprzypisana \\| rejestr: EGIB")
            message(FATAL_ERROR "changes ${sample} ${mode}: no line of a label entity says it is one:\n${changes}")
        endif()
        string(REGEX MATCH "\n    [^\n]*" change_line "${changes}")
        if(change_line)
            message(FATAL_ERROR "changes ${sample} ${mode}: a change line:${change_line}")
        endif()
    endforeach()
endforeach()

# Without --out the entity file is on standard output and the summary on standard error.
run_kalviron(out err rc entities "${SAMPLES_DIR}/dane-EGiB.gml" --scale 1000)
expect_equal("entities to stdout: exit code" "${rc}" 0)
string(JSON format GET "${out}" format)
expect_equal("entities to stdout: format" "${format}" "kalviron-entities")
if(NOT err MATCHES "\"source_program\": \"C-GEO\"")
    message(FATAL_ERROR "entities to stdout: no summary on standard error:\n${err}")
endif()

# A file the reader cannot read: exit 1 with the reader's message.
file(WRITE "${WORK_DIR}/broken.gml" "<gml:FeatureCollection")
run_kalviron(out err rc entities "${WORK_DIR}/broken.gml" --out "${WORK_DIR}/broken.json")
expect_equal("entities broken.gml: exit code" "${rc}" 1)
if(NOT err MATCHES "odczyt pliku nie powiódł się: Blad importu: ")
    message(FATAL_ERROR "entities broken.gml: no message:\n${err}")
endif()

# A refused scale and a malformed one.
run_kalviron(out err rc entities "${SAMPLES_DIR}/dane-EGiB.gml" --scale 0)
expect_equal("entities --scale 0: exit code" "${rc}" 2)
if(NOT err MATCHES "kalviron entities: skala musi być liczbą całkowitą dodatnią, podano: 0")
    message(FATAL_ERROR "entities --scale 0: no message:\n${err}")
endif()
run_kalviron(out err rc entities "${SAMPLES_DIR}/dane-EGiB.gml" --scale pol)
expect_equal("entities --scale pol: exit code" "${rc}" 2)
