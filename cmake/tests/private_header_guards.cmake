# Which headers of a library are public is a list, and every other header
# refuses to compile outside the targets that read it (docs/layout.md,
# "Headers named by their role"):
#   - every header of a library (its tests/ aside) is named in the
#     PUBLIC_HEADERS of its kal_library() call, lies under a detail/ folder or
#     is a shared_with_*.hpp, and each named public header is neither;
#   - each header under detail/ and each shared_with_*.hpp holds, right after
#     #pragma once and its leading comment, a guard
#     #if !defined(KAL_INSIDE_...) ... #error "... (docs/layout.md)" #endif
#     that admits the library whose folder holds it, and a shared_with_X.hpp
#     admits X too when X is the folder of a library (its definition is that
#     library's);
#   - every other target the guard admits includes the header, directly or
#     through other headers, from one of its files at least (a library's
#     folder, the test folders of a library and of those naming it in
#     TEST_FIXTURES, tools/, bench/), and every file that includes it so is
#     compiled with a definition the guard admits (bench/ too, which only
#     -DKAL_BUILD_BENCH=ON builds);
#   - the header preprocessed without any of those definitions stops at the
#     guard's #error;
#   - the files of tools/ that include a private header are the ones
#     tools/CMakeLists.txt lists in KAL_TOOLS_PRIVATE_READERS, and each of
#     them includes one.
#
#   cmake -DSOURCE_DIR=... -DCXX=... -P private_header_guards.cmake

cmake_minimum_required(VERSION 3.25)

set(roots common host sketchboard conformance operat dossier_core register_reader point_list_reader)
set(private_regex "(^|/)detail/[^/]+$|(^|/)shared_with_[^/]+$")

# The libraries: the folder of each kal_library() call, its definition, its
# public headers and the libraries whose test fixtures its tests use.
set(libraries "")
foreach(root IN LISTS roots)
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/CMakeLists.txt")
    foreach(list_file IN LISTS found)
        file(READ "${SOURCE_DIR}/${list_file}" text)
        if(NOT text MATCHES "kal_library\\((kal_[a-z0-9_]+)([^)]*)\\)")
            continue()
        endif()
        set(target "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "[ \t\r\n]+" ";" arguments "${CMAKE_MATCH_2}")
        get_filename_component(folder "${list_file}" DIRECTORY)
        string(REGEX REPLACE "^kal_" "" name "${target}")
        string(TOUPPER "KAL_INSIDE_${name}" definition)
        list(APPEND libraries "${target}")
        set(folder_${target} "${folder}")
        set(definition_${target} "${definition}")
        set(public_${target} "")
        set(fixtures_${target} "")
        set(keyword "")
        foreach(argument IN LISTS arguments)
            if(argument MATCHES "^[A-Z_]+$")
                set(keyword "${argument}")
            elseif(keyword STREQUAL "PUBLIC_HEADERS")
                list(APPEND public_${target} "${argument}")
            elseif(keyword STREQUAL "TEST_FIXTURES")
                list(APPEND fixtures_${target} "${argument}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(NOT "kal_delta_publisher" IN_LIST libraries OR NOT "kal_common_xml" IN_LIST libraries)
    message(FATAL_ERROR "the libraries were not found under ${SOURCE_DIR}")
endif()

# The library a file belongs to: the nearest library folder above it.
function(library_of file out)
    set(best "")
    set(best_length 0)
    foreach(target IN LISTS libraries)
        set(folder "${folder_${target}}")
        string(LENGTH "${folder}" length)
        string(FIND "${file}" "${folder}/" at)
        if(at EQUAL 0 AND length GREATER best_length)
            set(best "${target}")
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Every C++ file of the tree with the definitions it is compiled with, and
# the project headers it includes.
set(files "")
foreach(root IN LISTS roots ITEMS tools bench)
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/*.cpp" "${SOURCE_DIR}/${root}/*.hpp")
    list(APPEND files ${found})
endforeach()
foreach(file IN LISTS files)
    string(MAKE_C_IDENTIFIER "${file}" id)
    set(definitions "")
    if(file MATCHES "^tools/")
        set(definitions KAL_INSIDE_TOOLS)
    elseif(file MATCHES "^bench/")
        set(definitions KAL_INSIDE_BENCH)
    else()
        library_of("${file}" target)
        if(target)
            set(definitions "${definition_${target}}")
            string(LENGTH "${folder_${target}}/" length)
            string(SUBSTRING "${file}" ${length} -1 rest)
            if(rest MATCHES "(^|/)tests/")
                list(APPEND definitions "${definition_${target}}_TESTS")
                foreach(fixtures IN LISTS fixtures_${target})
                    list(APPEND definitions "${definition_${fixtures}}_TESTS")
                endforeach()
            endif()
        endif()
    endif()
    set(definitions_${id} "${definitions}")
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
        string(MAKE_C_IDENTIFIER "${included}" included_id)
        list(APPEND includers_${included_id} "${file}")
        list(APPEND includes_${id} "${included}")
    endforeach()
endforeach()

set(failures "")
set(private_headers "")
foreach(target IN LISTS libraries)
    set(folder "${folder_${target}}")
    foreach(header IN LISTS public_${target})
        if(NOT EXISTS "${SOURCE_DIR}/${folder}/${header}")
            string(APPEND failures "\n  ${target}: its public header ${header} does not exist")
        elseif(header MATCHES "${private_regex}")
            string(APPEND failures "\n  ${target}: ${header} is listed public but lies under detail/ or is a shared_with_*.hpp")
        endif()
    endforeach()
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}/${folder}" "${SOURCE_DIR}/${folder}/*.hpp")
    foreach(header IN LISTS found)
        library_of("${folder}/${header}" owner)
        if(NOT owner STREQUAL target OR header MATCHES "(^|/)tests/")
            continue()
        endif()
        if(header MATCHES "${private_regex}")
            list(APPEND private_headers "${folder}/${header}")
        elseif(NOT header IN_LIST public_${target})
            string(APPEND failures "\n  ${folder}/${header}: neither in the PUBLIC_HEADERS of ${target} nor under detail/ nor a shared_with_*.hpp")
        endif()
    endforeach()
endforeach()
if(NOT "sketchboard/delta_publisher/detail/module_base.hpp" IN_LIST private_headers
   OR NOT "common/xml/detail/internal.hpp" IN_LIST private_headers
   OR NOT "sketchboard/feature_bridge/detail/codes.hpp" IN_LIST private_headers)
    message(FATAL_ERROR "the private headers were not found under ${SOURCE_DIR}")
endif()

foreach(header IN LISTS private_headers)
    library_of("${header}" target)
    set(own "${definition_${target}}")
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
    set(required ${own})
    get_filename_component(name "${header}" NAME_WE)
    if(name MATCHES "^shared_with_(.+)$")
        # X names the partner's folder; its definition comes from the
        # library that folder builds (host/sheet_reader: KAL_INSIDE_HOST_SHEET_READER).
        foreach(partner IN LISTS libraries)
            if(folder_${partner} MATCHES "(^|/)${CMAKE_MATCH_1}$")
                list(APPEND required "${definition_${partner}}")
            endif()
        endforeach()
    endif()
    foreach(definition IN LISTS required)
        string(FIND "${guard}" "!defined(${definition})" at)
        if(at EQUAL -1)
            string(APPEND failures "\n  ${header}: its guard does not admit ${definition}")
        endif()
    endforeach()

    # The files that include the header, directly or through other headers.
    set(readers "")
    set(pending "${header}")
    while(pending)
        list(POP_FRONT pending current)
        string(MAKE_C_IDENTIFIER "${current}" current_id)
        foreach(reader IN LISTS includers_${current_id})
            if(NOT reader IN_LIST readers)
                list(APPEND readers "${reader}")
                list(APPEND pending "${reader}")
            endif()
        endforeach()
    endwhile()
    set(reading "")
    foreach(reader IN LISTS readers)
        string(MAKE_C_IDENTIFIER "${reader}" reader_id)
        list(APPEND reading ${definitions_${reader_id}})
    endforeach()
    string(REGEX MATCHALL "!defined\\((KAL_INSIDE_[A-Z0-9_]+)\\)" admissions "${guard}")
    set(admitted ${own})
    foreach(admission IN LISTS admissions)
        string(REGEX REPLACE "^!defined\\((.+)\\)$" "\\1" definition "${admission}")
        list(APPEND admitted "${definition}")
        if(NOT definition STREQUAL own AND NOT definition IN_LIST reading)
            string(APPEND failures "\n  ${header}: its guard admits ${definition}, but no file compiled with it includes the header")
        endif()
    endforeach()
    # And every file that includes it, directly or through other headers, is
    # compiled with a definition the guard admits (a target built only with
    # an option, as bench/ is, counts as much as one every build makes).
    foreach(reader IN LISTS readers)
        string(MAKE_C_IDENTIFIER "${reader}" reader_id)
        set(let_in FALSE)
        foreach(definition IN LISTS definitions_${reader_id})
            if(definition IN_LIST admitted)
                set(let_in TRUE)
            endif()
        endforeach()
        if(definitions_${reader_id} AND NOT let_in)
            list(JOIN definitions_${reader_id} ", " shown)
            string(APPEND failures "\n  ${header}: ${reader} includes it, directly or through other headers, but its guard admits none of ${shown}")
        endif()
    endforeach()

    # Outside every target that may include it, the header stops at the guard.
    execute_process(COMMAND "${CXX}" -std=c++20 -E -I "${SOURCE_DIR}" -x c++ "${SOURCE_DIR}/${header}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "#error[^\n]*docs/layout\\.md")
        string(APPEND failures "\n  ${header}: preprocessed outside its targets, it does not stop at its #error")
    endif()
endforeach()

# The files of tools/ that read a private header are listed.
file(READ "${SOURCE_DIR}/tools/CMakeLists.txt" tools_text)
if(NOT tools_text MATCHES "set\\(KAL_TOOLS_PRIVATE_READERS([^)]*)\\)")
    message(FATAL_ERROR "tools/CMakeLists.txt does not list KAL_TOOLS_PRIVATE_READERS")
endif()
string(REGEX REPLACE "#[^\n]*" "" listed "${CMAKE_MATCH_1}")
string(STRIP "${listed}" listed)
string(REGEX REPLACE "[ \t\r\n]+" ";" listed "${listed}")
foreach(file IN LISTS files)
    if(NOT file MATCHES "^tools/")
        continue()
    endif()
    string(MAKE_C_IDENTIFIER "${file}" id)
    set(private_includes "")
    foreach(included IN LISTS includes_${id})
        if(included IN_LIST private_headers)
            list(APPEND private_includes "${included}")
        endif()
    endforeach()
    string(REGEX REPLACE "^tools/" "" relative "${file}")
    if(private_includes AND NOT relative IN_LIST listed)
        list(JOIN private_includes ", " shown)
        string(APPEND failures "\n  ${file}: includes ${shown}, but KAL_TOOLS_PRIVATE_READERS (tools/CMakeLists.txt) does not list it")
    elseif(NOT private_includes AND relative IN_LIST listed)
        string(APPEND failures "\n  ${file}: listed in KAL_TOOLS_PRIVATE_READERS (tools/CMakeLists.txt), but includes no private header")
    endif()
endforeach()
foreach(relative IN LISTS listed)
    if(NOT EXISTS "${SOURCE_DIR}/tools/${relative}")
        string(APPEND failures "\n  tools/${relative}: listed in KAL_TOOLS_PRIVATE_READERS (tools/CMakeLists.txt), but there is no such file")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "headers out of their place or without their guard:${failures}")
endif()
list(LENGTH private_headers count)
message(STATUS "${count} private headers guarded")
