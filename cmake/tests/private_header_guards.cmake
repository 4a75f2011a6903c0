# Every private header refuses to compile outside the targets that may
# include it (docs/layout.md, "Headers named by their role"):
#   - an internal.hpp, a header under a detail/ folder, a shared_with_*.hpp,
#     dossier_core/host_bindings.hpp and every header of delta_publisher's
#     stages (all but its public header)
#     holds, right after #pragma once and its leading comment, a guard
#     #if !defined(KAL_INSIDE_...) ... #error ... #endif that admits the
#     library whose folder holds it, and a shared_with_X.hpp admits X too
#     when X is the folder of a library (its definition is that library's);
#   - the header preprocessed without any of those definitions stops at the
#     guard's #error.
#
#   cmake -DSOURCE_DIR=... -DCXX=... -P private_header_guards.cmake

cmake_minimum_required(VERSION 3.25)

# The library of a folder: the kal_library() of the nearest folder above it.
function(library_definition header out)
    get_filename_component(dir "${SOURCE_DIR}/${header}" DIRECTORY)
    while(NOT dir STREQUAL SOURCE_DIR)
        if(EXISTS "${dir}/CMakeLists.txt")
            file(READ "${dir}/CMakeLists.txt" lists)
            if(lists MATCHES "kal_library\\(kal_([a-z0-9_]+)")
                string(TOUPPER "KAL_INSIDE_${CMAKE_MATCH_1}" definition)
                set(${out} "${definition}" PARENT_SCOPE)
                return()
            endif()
        endif()
        get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    message(FATAL_ERROR "${header}: no library above it")
endfunction()

set(headers "")
foreach(root common host sketchboard conformance operat dossier_core register_reader point_list_reader)
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/*.hpp")
    foreach(header IN LISTS found)
        get_filename_component(name "${header}" NAME)
        if(header MATCHES "(^|/)tests/")
            continue()
        endif()
        if(name STREQUAL "internal.hpp" OR header MATCHES "(^|/)detail/[^/]+$" OR name MATCHES "^shared_with_"
           OR header STREQUAL "dossier_core/host_bindings.hpp"
           OR (header MATCHES "^sketchboard/delta_publisher/"
               AND NOT header STREQUAL "sketchboard/delta_publisher/delta_publisher.hpp"))
            list(APPEND headers "${header}")
        endif()
    endforeach()
endforeach()
if(NOT "sketchboard/delta_publisher/module_base.hpp" IN_LIST headers OR NOT "common/xml/internal.hpp" IN_LIST headers
   OR NOT "sketchboard/feature_bridge/detail/codes.hpp" IN_LIST headers)
    message(FATAL_ERROR "the private headers were not found under ${SOURCE_DIR}")
endif()

set(failures "")
foreach(header IN LISTS headers)
    library_definition("${header}" own)
    file(READ "${SOURCE_DIR}/${header}" text)
    # The guard: the lines after #pragma once and the leading comment, each
    # continued by a backslash where it is long.
    set(continued "[^\n]*(\\\\\n[^\n]*)*\n")
    string(REGEX MATCH "^#pragma once\n(\n|//[^\n]*\n)*(#if !defined${continued}#error${continued}#endif\n)"
           found "${text}")
    set(guard "${CMAKE_MATCH_2}")
    if(NOT found OR NOT guard MATCHES "#error[ \\\\\n]*\"[^\"]+\\(docs/layout\\.md\\)\"\n")
        string(APPEND failures "\n  ${header}: no guard #if !defined(KAL_INSIDE_...) #error \"... (docs/layout.md)\" #endif after #pragma once and its leading comment")
        continue()
    endif()
    set(admitted ${own})
    get_filename_component(name "${header}" NAME_WE)
    if(name MATCHES "^shared_with_(.+)$")
        set(partner_name "${CMAKE_MATCH_1}")
        file(GLOB partner_lists "${SOURCE_DIR}/${partner_name}/CMakeLists.txt"
             "${SOURCE_DIR}/*/${partner_name}/CMakeLists.txt")
        # X names the partner's folder; its definition comes from the
        # library that folder builds (host/sheet_reader: KAL_INSIDE_HOST_SHEET_READER).
        foreach(partner_list IN LISTS partner_lists)
            file(READ "${partner_list}" partner_text)
            if(partner_text MATCHES "kal_library\\(kal_([a-z0-9_]+)")
                string(TOUPPER "KAL_INSIDE_${CMAKE_MATCH_1}" partner)
                list(APPEND admitted ${partner})
            endif()
        endforeach()
    endif()
    foreach(definition IN LISTS admitted)
        string(FIND "${guard}" "!defined(${definition})" at)
        if(at EQUAL -1)
            string(APPEND failures "\n  ${header}: its guard does not admit ${definition}")
        endif()
    endforeach()
    # Outside every target that may include it, the header stops at the guard.
    execute_process(COMMAND "${CXX}" -std=c++20 -E -I "${SOURCE_DIR}" -x c++ "${SOURCE_DIR}/${header}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "#error[^\n]*docs/layout\\.md")
        string(APPEND failures "\n  ${header}: preprocessed outside its targets, it does not stop at its #error")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "private headers without their guard:${failures}")
endif()
list(LENGTH headers count)
message(STATUS "${count} private headers guarded")
