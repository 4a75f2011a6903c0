# kalviron entities -> one vertex moved by 0.5 m -> kalviron export-diff ->
# kalviron audit --base SOURCE: the versioned file of one edited building,
# utility conduit or fence of a register sample against its source.
#
# The closed old version carries the source's identity and dates unchanged
# and the new version keeps the object's namespace, so where the source object
# has a defect of its own the audit must name exactly that defect, with the
# source's values, and nothing else:
#   - wersjaId other than startWersjaObiekt: one history line about the old
#     version, a warning of the base file (the export keeps the register's
#     values as they are), which fails nothing;
#   - a namespace outside PL.PZGiK.<number>.<register>: one readiness line about the new version.
# The audit fails exactly when one of the lines is an error.  A copy of the
# source with the object mended gives no audit line at all.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P export_diff_audit.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(schemas --xsd-dir "${SCHEMAS_DIR}/registers" --catalog "${SCHEMAS_DIR}/ogc/catalog.xml")

function(run_kalviron out_var rc_var)
    execute_process(COMMAND "${KALVIRON}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

# The entities of a source file, and one row
# "index|type|code|status|lokalnyId|wersjaId" per register entity read from the top-level keys of the written file (a JSON query
# per entity would parse the whole file each time).
function(entity_rows source json_file rows_var)
    run_kalviron(out rc entities "${source}" --out "${json_file}")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "entities ${source}: exit code ${rc}")
    endif()
    file(STRINGS "${json_file}" keys REGEX "^   \"(entity_type|gml_code|gml_status|gml_local_id|gml_version_id)\": ")
    set(rows "")
    set(index 0)
    set(row "")
    foreach(line IN LISTS keys)
        string(REGEX REPLACE "^   \"([a-z_]+)\": \"?([^\"]*)\"?,?$" "\\1=\\2" pair "${line}")
        string(REGEX REPLACE "=.*$" "" key "${pair}")
        string(REGEX REPLACE "^[^=]*=" "" value "${pair}")
        if(key STREQUAL "entity_type")
            set(row "${index}|${value}")
        elseif(key STREQUAL "gml_version_id")
            if(NOT row MATCHES "\\|$")
                list(APPEND rows "${row}|${value}")
            endif()
            math(EXPR index "${index} + 1")
        else()
            string(APPEND row "|${value}")
        endif()
    endforeach()
    set(${rows_var} "${rows}" PARENT_SCOPE)
endfunction()

# What the source file says of the version VERSION of the object with
# lokalnyId ID (a source may hold older versions too): its class, gml:id,
# namespace, startWersjaObiekt, and where that value starts in the text.
function(source_object text id version prefix)
    set(offset 0)
    set(rest "${text}")
    while(TRUE)
        string(FIND "${rest}" "lokalnyId>${id}<" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "source: no version ${version} of ${id}")
        endif()
        math(EXPR at "${offset} + ${found}")
        string(SUBSTRING "${text}" ${at} 1500 tail)
        string(REGEX MATCH "wersjaId>([^<]+)<" match "${tail}")
        if(CMAKE_MATCH_1 STREQUAL version)
            break()
        endif()
        math(EXPR offset "${at} + 1")
        string(SUBSTRING "${text}" ${offset} -1 rest)
    endwhile()
    math(EXPR head_at "${at} - 400")
    string(SUBSTRING "${text}" ${head_at} 400 head)
    string(REGEX MATCHALL "<[A-Za-z0-9]+:[A-Za-z_]+[ \t\r\n]+gml:id=\"[^\"]+\"" openings "${head}")
    list(GET openings -1 opening)
    string(REGEX REPLACE "^<[A-Za-z0-9]+:([A-Za-z_]+).*$" "\\1" class "${opening}")
    string(REGEX REPLACE "^.*gml:id=\"([^\"]+)\"$" "\\1" gml_id "${opening}")
    string(REGEX MATCH "przestrzenNazw>([^<]+)<" found "${tail}")
    set(ns "${CMAKE_MATCH_1}")
    string(FIND "${tail}" "startWersjaObiekt>" start_at)
    math(EXPR start_at "${at} + ${start_at} + 18")
    string(SUBSTRING "${text}" ${start_at} 40 start)
    string(REGEX REPLACE "<.*$" "" start "${start}")
    set(${prefix}_class "${class}" PARENT_SCOPE)
    set(${prefix}_gml_id "${gml_id}" PARENT_SCOPE)
    set(${prefix}_ns "${ns}" PARENT_SCOPE)
    set(${prefix}_start "${start}" PARENT_SCOPE)
    set(${prefix}_start_at "${start_at}" PARENT_SCOPE)
endfunction()

# A copy of the source in which the object ID starts its version at its
# wersjaId and, when given, namespace FROM reads TO everywhere.
function(mend_source text id version target from to)
    source_object("${text}" "${id}" "${version}" obj)
    string(SUBSTRING "${text}" 0 ${obj_start_at} before)
    string(LENGTH "${obj_start}" length)
    math(EXPR after_at "${obj_start_at} + ${length}")
    string(SUBSTRING "${text}" ${after_at} -1 after)
    set(mended "${before}${version}${after}")
    if(NOT from STREQUAL "")
        string(REPLACE "${from}" "${to}" mended "${mended}")
    endif()
    file(WRITE "${target}" "${mended}")
endfunction()

# The first row of a drawn line of a code matching CODE_RE that comes from
# the source and for which CONDITION holds of the source object: "equal" (its
# wersjaId is its startWersjaObiekt), "differs", "differs_sound_ns" (differs,
# in a namespace of the PL.PZGiK form), "differs_placeholder_ns" (differs, in
# a namespace of number 0000), or "id=" and its lokalnyId.
function(pick_row rows text code_re condition row_var)
    foreach(row IN LISTS rows)
        string(REPLACE "|" ";" fields "${row}")
        list(GET fields 1 type)
        list(GET fields 2 code)
        list(GET fields 3 status)
        list(GET fields 4 id)
        list(GET fields 5 version)
        if(NOT type STREQUAL "LWPOLYLINE" OR NOT status STREQUAL "from_gml" OR NOT code MATCHES "${code_re}")
            continue()
        endif()
        if(condition MATCHES "^id=")
            if("id=${id}" STREQUAL condition)
                set(${row_var} "${row}" PARENT_SCOPE)
                return()
            endif()
            continue()
        endif()
        source_object("${text}" "${id}" "${version}" obj)
        set(equal FALSE)
        if(version STREQUAL obj_start)
            set(equal TRUE)
        endif()
        if((condition STREQUAL "equal" AND equal) OR (condition STREQUAL "differs" AND NOT equal) OR
           (condition STREQUAL "differs_sound_ns" AND NOT equal AND obj_ns MATCHES "^PL\\.PZGiK\\.") OR
           (condition STREQUAL "differs_placeholder_ns" AND NOT equal AND obj_ns MATCHES "\\.0000\\."))
            set(${row_var} "${row}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "no ${code_re} line with ${condition} in the source")
endfunction()

# A coordinate plus 0.5, in the decimals of the text.
function(add_half value out_var)
    if(NOT value MATCHES "^([0-9]+)(\\.([0-9]+))?$")
        message(FATAL_ERROR "coordinate ${value}")
    endif()
    set(whole "${CMAKE_MATCH_1}")
    set(fraction "${CMAKE_MATCH_3}000000")
    string(SUBSTRING "${fraction}" 0 6 fraction)
    string(REGEX REPLACE "^0+([0-9])" "\\1" fraction_number "${fraction}")
    math(EXPR micro "${whole} * 1000000 + ${fraction_number} + 500000")
    math(EXPR whole "${micro} / 1000000")
    math(EXPR fraction "${micro} % 1000000 + 1000000")
    string(SUBSTRING "${fraction}" 1 6 fraction)
    set(${out_var} "${whole}.${fraction}" PARENT_SCOPE)
endfunction()

# One road: the entity of ROW moved at its second vertex, exported as
# REGISTER against SOURCE and audited with --base SOURCE.  The audit must
# print exactly the EXPECTED line beginnings, each once, in any order.
function(run_road name source json_file row register)
    set(expected ${ARGN})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 index)
    list(GET fields 4 id)
    file(READ "${json_file}" json)
    string(JSON at_index GET "${json}" entities ${index} gml_local_id)
    if(NOT at_index STREQUAL id)
        message(FATAL_ERROR "${name}: entity ${index} is ${at_index}, not ${id}")
    endif()
    string(JSON x GET "${json}" entities ${index} points 1 0)
    add_half("${x}" moved)
    string(JSON json SET "${json}" entities ${index} points 1 0 "${moved}")
    string(JSON json SET "${json}" entities ${index} gml_status "\"modified\"")
    file(WRITE "${WORK_DIR}/${name}.json" "${json}")

    set(out_dir "${WORK_DIR}/${name}")
    file(MAKE_DIRECTORY "${out_dir}")
    run_kalviron(out rc export-diff "${WORK_DIR}/${name}.json" "${source}" "${out_dir}" wynik
                 --registers ${register} ${schemas} --json)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${name}: export-diff exit code ${rc}: ${out}")
    endif()
    string(JSON modified GET "${out}" wynik zmodyfikowane)
    string(JSON files LENGTH "${out}" wynik pliki)
    if(NOT modified EQUAL 1 OR NOT files EQUAL 1)
        message(FATAL_ERROR "${name}: ${modified} modified objects in ${files} files, expected 1 in 1: ${out}")
    endif()
    string(JSON written GET "${out}" wynik pliki 0)

    run_kalviron(out rc audit "${written}" --base "${source}")
    string(REPLACE ";" "," out "${out}")
    string(REGEX MATCHALL "[^\n]+" lines "${out}")
    list(LENGTH lines count)
    list(LENGTH expected wanted)
    if(NOT count EQUAL wanted)
        message(FATAL_ERROR "${name} (${id}): ${count} audit lines, expected ${wanted}:\n${out}")
    endif()
    foreach(beginning IN LISTS expected)
        set(matches 0)
        foreach(line IN LISTS lines)
            string(FIND "${line}" "${beginning}" at)
            if(at EQUAL 0)
                math(EXPR matches "${matches} + 1")
            endif()
        endforeach()
        if(NOT matches EQUAL 1)
            message(FATAL_ERROR "${name} (${id}): ${matches} lines begin with\n${beginning}\nin\n${out}")
        endif()
    endforeach()
    message(STATUS "${name}: ${id}, ${count} audit lines")
    set(want_rc 0)
    foreach(beginning IN LISTS expected)
        if(beginning MATCHES "^\\[BLAD\\]")
            set(want_rc 1)
        endif()
    endforeach()
    if(NOT rc EQUAL want_rc)
        message(FATAL_ERROR "${name}: audit exit code ${rc}, expected ${want_rc}")
    endif()
endfunction()

# The audit lines the source's own defects of the object of ROW cause.
function(history_line text row out_var)
    row_object("${text}" "${row}" obj)
    if(obj_version STREQUAL obj_start)
        message(FATAL_ERROR "the source object ${id} starts its version at its wersjaId")
    endif()
    set(${out_var}
        "[UWAGA] [HISTORIA KALVIRON] [PLIK BAZOWY] ${obj_class} | wersjaId jest rozna od startWersjaObiekt (${obj_version} != ${obj_start}) | gml:id=\"${obj_gml_id}\" | lokalnyId=\"${obj_id}\" | "
        PARENT_SCOPE)
endfunction()

function(namespace_line text row out_var)
    row_object("${text}" "${row}" obj)
    set(${out_var}
        "[BLAD] [GOTOWOSC PODGIK] przestrzen_nazw_format | przestrzenNazw = ${obj_ns} (oczekiwano PL.PZGiK.<numer bazy>.<EGiB|GESUT|BDOT500>) | gml:id=\"${obj_ns}_${obj_id}_"
        PARENT_SCOPE)
endfunction()

# The source object of ROW, with its lokalnyId and wersjaId.
function(row_object text row prefix)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 4 id)
    list(GET fields 5 version)
    source_object("${text}" "${id}" "${version}" obj)
    foreach(field id version class gml_id ns start)
        if(field STREQUAL "id" OR field STREQUAL "version")
            set(${prefix}_${field} "${${field}}" PARENT_SCOPE)
        else()
            set(${prefix}_${field} "${obj_${field}}" PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

# EGiB: every building of the sample starts its version before its wersjaId.
set(egib "${SAMPLES_DIR}/dane-EGiB.gml")
file(READ "${egib}" egib_text)
entity_rows("${egib}" "${WORK_DIR}/egib.json" rows)
pick_row("${rows}" "${egib_text}" "^EGBU$" differs row)
history_line("${egib_text}" "${row}" history)
run_road(egib_building "${egib}" "${WORK_DIR}/egib.json" "${row}" EGIB "${history}")

row_object("${egib_text}" "${row}" building)
mend_source("${egib_text}" "${building_id}" "${building_version}" "${WORK_DIR}/zrodlo-EGiB.gml" "" "")
entity_rows("${WORK_DIR}/zrodlo-EGiB.gml" "${WORK_DIR}/egib-mended.json" rows)
pick_row("${rows}" "" "^EGBU$" "id=${building_id}" row)
run_road(egib_building_mended "${WORK_DIR}/zrodlo-EGiB.gml" "${WORK_DIR}/egib-mended.json" "${row}" EGIB)

# GESUT: conduits of the placeholder namespace PL.PZGIK.0000.GESUT with and
# without their own version dates, and one of a namespace of the right form.
set(gesut "${SAMPLES_DIR}/dane-GESUT.gml")
file(READ "${gesut}" gesut_text)
set(conduit "^SU[A-Z]P$")
entity_rows("${gesut}" "${WORK_DIR}/gesut.json" rows)

pick_row("${rows}" "${gesut_text}" "${conduit}" equal row)
namespace_line("${gesut_text}" "${row}" namespace)
run_road(gesut_conduit_dates "${gesut}" "${WORK_DIR}/gesut.json" "${row}" GESUT "${namespace}")
row_object("${gesut_text}" "${row}" sound_dates)

pick_row("${rows}" "${gesut_text}" "${conduit}" differs_placeholder_ns row)
history_line("${gesut_text}" "${row}" history)
namespace_line("${gesut_text}" "${row}" namespace)
run_road(gesut_conduit "${gesut}" "${WORK_DIR}/gesut.json" "${row}" GESUT "${history}" "${namespace}")

pick_row("${rows}" "${gesut_text}" "${conduit}" differs_sound_ns row)
history_line("${gesut_text}" "${row}" history)
run_road(gesut_conduit_namespace "${gesut}" "${WORK_DIR}/gesut.json" "${row}" GESUT "${history}")

mend_source("${gesut_text}" "${sound_dates_id}" "${sound_dates_version}" "${WORK_DIR}/zrodlo-GESUT.gml"
            "PL.PZGIK.0000.GESUT" "PL.PZGiK.1234.GESUT")
entity_rows("${WORK_DIR}/zrodlo-GESUT.gml" "${WORK_DIR}/gesut-mended.json" rows)
pick_row("${rows}" "" "${conduit}" "id=${sound_dates_id}" row)
run_road(gesut_conduit_mended "${WORK_DIR}/zrodlo-GESUT.gml" "${WORK_DIR}/gesut-mended.json" "${row}" GESUT)

# BDOT500: the fences of the sample have both defects.
set(bdot "${SAMPLES_DIR}/dane-BDOT500.gml")
file(READ "${bdot}" bdot_text)
set(fence "^OTO[OBFG]$")
entity_rows("${bdot}" "${WORK_DIR}/bdot.json" rows)
pick_row("${rows}" "${bdot_text}" "${fence}" differs_placeholder_ns row)
history_line("${bdot_text}" "${row}" history)
namespace_line("${bdot_text}" "${row}" namespace)
run_road(bdot_fence "${bdot}" "${WORK_DIR}/bdot.json" "${row}" BDOT500 "${history}" "${namespace}")

row_object("${bdot_text}" "${row}" fence)
mend_source("${bdot_text}" "${fence_id}" "${fence_version}" "${WORK_DIR}/zrodlo-BDOT500.gml"
            "PL.PZGIK.0000.BDOT500" "PL.PZGiK.1234.BDOT500")
entity_rows("${WORK_DIR}/zrodlo-BDOT500.gml" "${WORK_DIR}/bdot-mended.json" rows)
pick_row("${rows}" "" "${fence}" "id=${fence_id}" row)
run_road(bdot_fence_mended "${WORK_DIR}/zrodlo-BDOT500.gml" "${WORK_DIR}/bdot-mended.json" "${row}" BDOT500)
