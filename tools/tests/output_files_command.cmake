# Every file kalviron writes with --out replaces its target only after the
# whole run succeeded: for each command form a failed run (the input cannot be
# read, or the disk fills up while writing) leaves a file the user already has
# byte for byte and no temporary file beside it, and a successful run replaces
# it, keeping its permissions (a symbolic link stays a link to the new file).
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P output_files_command.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(target "${WORK_DIR}/target.json")
set(kept "kept by the user\n")

# A small sheet: a parcel with its label, two overlapping labels, the extent around them.
set(sheet "${WORK_DIR}/sheet.json")
file(WRITE "${sheet}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "gml_local_id": "D1", "points": [[0, 0], [20, 0], [20, 10], [0, 10]], "is_closed": true,
  "gml_attributes": {"numer_dzialki": "777"}},
 {"entity_type": "TEXT", "gml_code": "EGDE", "points": [[19, 5]], "text_content": "777", "text_height": 1.0},
 {"entity_type": "TEXT", "gml_code": "XXXX", "points": [[50, 50]], "text_content": "ab", "text_height": 1.0},
 {"entity_type": "TEXT", "gml_code": "XXXX", "points": [[50.8, 50]], "text_content": "ab", "text_height": 1.0}
]}
]=])
set(extent "${WORK_DIR}/extent.json")
file(WRITE "${extent}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[-100, -100], [100, -100], [100, 100], [-100, 100]], "is_closed": true}
]}
]=])
set(no_extent "${WORK_DIR}/no-extent.json")
file(WRITE "${no_extent}" [=[{"format": "kalviron-entities", "version": 1, "entities": []}
]=])
set(malformed "${WORK_DIR}/malformed.json")
file(WRITE "${malformed}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "TEXT", "points": [[1, 2]], "text_height": "wysoki"}
]}
]=])
set(broken_gml "${WORK_DIR}/broken.gml")
file(WRITE "${broken_gml}" "<gml:FeatureCollection")

# The web-feature answers of one zone and one plan, and a zone file that is no JSON.
set(source "${WORK_DIR}/source.json")
file(WRITE "${source}" [=[{"response_epsg": 2180, "oznaczenie_field": "symbol", "nazwa_field": "nazwa",
 "rysunek_field": "rys", "gml_link_field": "", "name": "Gmina"}]=])
set(zones "${WORK_DIR}/zones.json")
file(WRITE "${zones}" [=[{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates":
  [[[776530, 427570], [776610, 427570], [776610, 427720], [776530, 427720], [776530, 427570]]]}}]}]=])
set(plans "${WORK_DIR}/plans.json")
file(WRITE "${plans}" [=[{"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"nazwa": "Plan A", "rys": "http://r/a.png", "app": "http://x/appv.php?id=1"},
  "geometry": {"type": "Point", "coordinates": [776560, 427600]}}]}]=])
set(bad_zones "${WORK_DIR}/bad-zones.json")
file(WRITE "${bad_zones}" "{\"type\": ")
set(wfs --source "${source}" --scene-epsg 2179 --plans "${plans}")

function(expect_no_temporaries what)
    file(GLOB left LIST_DIRECTORIES true "${WORK_DIR}/.*")
    if(left)
        message(FATAL_ERROR "${what}: temporary files left behind: ${left}")
    endif()
endfunction()

function(expect_kept what)
    file(READ "${target}" text)
    if(NOT text STREQUAL kept)
        string(LENGTH "${text}" length)
        message(FATAL_ERROR "${what}: the existing file was changed (${length} bytes now)")
    endif()
    expect_no_temporaries("${what}")
endfunction()

# The command in ARGN fails: the target the user had stays as it was.
function(failed_run what)
    file(WRITE "${target}" "${kept}")
    execute_process(COMMAND "${KALVIRON}" ${ARGN} --out "${target}"
                    OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(rc EQUAL 0)
        message(FATAL_ERROR "${what}: exit 0 for a failing run\n${err}")
    endif()
    expect_kept("${what}")
endfunction()

# The command in ARGN runs with files limited to 512 bytes (the signal of
# the limit ignored, so the writes fail as on a full disk): exit 1 with the
# message, the target unchanged.
function(full_disk_run what)
    file(WRITE "${target}" "${kept}")
    execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"" "${KALVIRON}" ${ARGN}
                            --out "${target}"
                    OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 1 OR NOT err MATCHES "nie można zapisać pliku ${target}")
        message(FATAL_ERROR "${what} on a full disk: exit ${rc}\n${err}")
    endif()
    expect_kept("${what} on a full disk")
endfunction()

# The command in ARGN succeeds: the target holds an entity file now, with
# the permissions the replaced file had.
function(replacing_run what)
    file(WRITE "${target}" "${kept}")
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
    execute_process(COMMAND "${KALVIRON}" ${ARGN} --out "${target}"
                    OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what}: exit ${rc}\n${err}")
    endif()
    file(READ "${target}" text)
    string(JSON format ERROR_VARIABLE not_json GET "${text}" format)
    if(NOT format STREQUAL "kalviron-entities")
        message(FATAL_ERROR "${what}: the target holds no entity file:\n${text}")
    endif()
    string(LENGTH "${text}" length)
    if(length LESS_EQUAL 512)
        message(FATAL_ERROR "${what}: ${length} bytes are too few to fill the disk of the full-disk run")
    endif()
    execute_process(COMMAND stat -c %a "${target}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT mode STREQUAL "640")
        message(FATAL_ERROR "${what}: the replaced file has mode ${mode}, not 640")
    endif()
    expect_no_temporaries("${what}")
    full_disk_run("${what}" ${ARGN})
endfunction()

set(egib "${SAMPLES_DIR}/dane-EGiB.gml")

# kalviron entities: a file the reader cannot read, a missing one, a refused scale.
failed_run("entities of a broken file" entities "${broken_gml}")
failed_run("entities of a missing file" entities "${WORK_DIR}/none.gml")
failed_run("entities --scale 0" entities "${egib}" --scale 0)
replacing_run("entities" entities "${egib}")
file(COPY_FILE "${target}" "${WORK_DIR}/egib.json")

# kalviron clip, its pipeline and the older land-use labels.
failed_run("clip without an extent" clip "${sheet}" "${no_extent}")
failed_run("clip of a malformed file" clip "${malformed}" "${extent}")
replacing_run("clip" clip "${sheet}" "${extent}")
failed_run("clip --pipeline of an unknown mode" clip "${sheet}" "${extent}" --pipeline --mode nie-ma)
failed_run("clip --pipeline of a malformed file" clip "${malformed}" "${extent}" --pipeline)
replacing_run("clip --pipeline" clip "${sheet}" "${extent}" --pipeline)
failed_run("clip --legacy-landuse without an extent" clip "${sheet}" "${no_extent}" --legacy-landuse)
failed_run("clip --legacy-landuse of a malformed file" clip "${malformed}" "${extent}" --legacy-landuse)

# kalviron declutter, enrich, legibility and wfs-import.
failed_run("declutter without an extent" declutter "${sheet}" "${no_extent}")
replacing_run("declutter" declutter "${sheet}" "${extent}")
failed_run("enrich of a malformed file" enrich "${malformed}")
failed_run("enrich of a missing file" enrich "${WORK_DIR}/none.json")
replacing_run("enrich" enrich "${sheet}")
failed_run("legibility without an extent" legibility "${sheet}" "${no_extent}")
failed_run("legibility of an unknown mode" legibility "${sheet}" "${extent}" --mode nie-ma)
replacing_run("legibility" legibility "${sheet}" "${extent}")
failed_run("wfs-import of a broken zone file" wfs-import ${wfs} --zones "${bad_zones}")
replacing_run("wfs-import" wfs-import ${wfs} --zones "${zones}")

# A target that is a folder is refused and left as it is.
file(MAKE_DIRECTORY "${WORK_DIR}/folder")
file(WRITE "${WORK_DIR}/folder/inside.txt" "${kept}")
execute_process(COMMAND "${KALVIRON}" enrich "${sheet}" --out "${WORK_DIR}/folder"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "nie można zapisać pliku ${WORK_DIR}/folder \\(")
    message(FATAL_ERROR "enrich --out FOLDER: exit ${rc}\n${err}")
endif()
file(READ "${WORK_DIR}/folder/inside.txt" inside)
if(NOT IS_DIRECTORY "${WORK_DIR}/folder" OR NOT inside STREQUAL kept)
    message(FATAL_ERROR "enrich --out FOLDER: the folder was changed")
endif()
expect_no_temporaries("enrich --out FOLDER")

# A target in a folder that does not exist, or beside a file taken for a
# folder: the message names that folder, never the temporary file.
execute_process(COMMAND "${KALVIRON}" enrich "${sheet}" --out "${WORK_DIR}/none/out.json"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err STREQUAL "kalviron enrich: nie można zapisać pliku ${WORK_DIR}/none/out.json (nie ma folderu ${WORK_DIR}/none)\n")
    message(FATAL_ERROR "enrich --out into a missing folder: exit ${rc}\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" enrich "${sheet}" --out "${WORK_DIR}/folder/inside.txt/out.json"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "\\(${WORK_DIR}/folder/inside.txt nie jest folderem\\)\n$" OR err MATCHES "[.]part")
    message(FATAL_ERROR "enrich --out beside a file: exit ${rc}\n${err}")
endif()

# A symbolic link: the file it points to is replaced, the link stays.
file(WRITE "${target}" "${kept}")
file(CREATE_LINK "${target}" "${WORK_DIR}/link.json" SYMBOLIC)
execute_process(COMMAND "${KALVIRON}" enrich "${sheet}" --out "${WORK_DIR}/link.json"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ "${target}" text)
string(JSON format ERROR_VARIABLE not_json GET "${text}" format)
if(NOT rc EQUAL 0 OR NOT IS_SYMLINK "${WORK_DIR}/link.json" OR NOT format STREQUAL "kalviron-entities")
    message(FATAL_ERROR "enrich --out LINK: exit ${rc}\n${err}")
endif()
expect_no_temporaries("enrich --out LINK")

# The temporary file a killed run left beside its target (named after the
# target): the next --out onto that target names it in a warning, under -q
# too, and keeps it (another run may still be writing it); the target is written.
set(left "${WORK_DIR}/.target.json.kalviron-0123456789ab.part")
file(WRITE "${left}" "half of an earlier run")
execute_process(COMMAND "${KALVIRON}" -q enrich "${sheet}" --out "${target}"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ "${target}" text)
string(JSON format ERROR_VARIABLE not_json GET "${text}" format)
if(NOT rc EQUAL 0 OR NOT format STREQUAL "kalviron-entities" OR NOT EXISTS "${left}"
   OR NOT err MATCHES "plik ${left} został po przerwanym zapisie pliku ${target}; nie usunięto go")
    message(FATAL_ERROR "enrich --out beside a temporary a killed run left: exit ${rc}\n${err}")
endif()
file(REMOVE "${left}")
expect_no_temporaries("enrich --out beside a temporary a killed run left")
