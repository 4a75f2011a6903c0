# Helpers that give every folder of the tree the same shape:
#   <folder>/*.cpp            the library's sources
#   <folder>/tests/*_test.cpp the library's GoogleTest executable
# A folder's CMakeLists.txt calls kal_library() once.

# The definition a library's own sources are compiled with: KAL_INSIDE_ and the
# target's name without "kal_", in capitals (kal_host_schema_gate:
# KAL_INSIDE_HOST_SCHEMA_GATE).  A private header refuses to compile without
# the definitions of the targets it admits (docs/layout.md).
function(kal_inside_definition target out)
    string(REGEX REPLACE "^kal_" "" name "${target}")
    string(TOUPPER "KAL_INSIDE_${name}" definition)
    set(${out} "${definition}" PARENT_SCOPE)
endfunction()

# kal_test_definitions(<executable> <library>): a test executable of <library>
# gets the library's definition and its test definition (KAL_INSIDE_..._TESTS),
# which the headers admit that only the library's tests may include.
function(kal_test_definitions executable library)
    kal_inside_definition(${library} inside)
    target_compile_definitions(${executable} PRIVATE ${inside} ${inside}_TESTS)
endfunction()

# kal_library(<target> [DEPS <targets...>] [TEST_DEPS <targets...>] [TEST_FIXTURES <libraries...>]
#             [LABELS <labels...>] PUBLIC_HEADERS <headers...>)
# TEST_FIXTURES: the libraries whose test fixtures (<folder>/tests/*.hpp) the
# tests include; the tests get those libraries' test definitions.
# PUBLIC_HEADERS: the library's public headers, relative to its folder; every
# other header of the library lies under a detail/ folder or is a
# shared_with_*.hpp (docs/layout.md; checked by kal_private_header_guards).
function(kal_library target)
    cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS;TEST_DEPS;TEST_FIXTURES;LABELS;PUBLIC_HEADERS" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "${target}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    foreach(header IN LISTS ARG_PUBLIC_HEADERS)
        if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
            message(FATAL_ERROR "${target}: no public header ${header}")
        endif()
    endforeach()
    # The sources of the folder and of each topic folder FOLDERS names; the
    # tests of each in its tests/.
    set(source_globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    set(test_globs "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp")
    foreach(folder IN LISTS ARG_FOLDERS)
        if(NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
            message(FATAL_ERROR "${target}: no folder ${folder}")
        endif()
        list(APPEND source_globs "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
        list(APPEND test_globs "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*_test.cpp")
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
    kal_inside_definition(${target} inside)
    # The header check compiles each header with the definition of the
    # library whose folder holds it (cmake/KalHeaderCheck.cmake).
    set_property(GLOBAL APPEND PROPERTY KAL_LIBRARY_FOLDERS "${CMAKE_CURRENT_SOURCE_DIR}=${inside}")
    # The command-line host links every library of the tree and registers
    # every host stand-in (see tools/CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY KAL_ALL_LIBRARIES ${target})
    file(RELATIVE_PATH rel_dir "${KAL_SOURCE_ROOT}" "${CMAKE_CURRENT_SOURCE_DIR}")
    if(rel_dir MATCHES "^host/([a-z0-9_]+)$")
        set(host_name "${CMAKE_MATCH_1}")
        set(host_header "${CMAKE_CURRENT_SOURCE_DIR}/${host_name}.hpp")
        if(EXISTS "${host_header}")
            file(READ "${host_header}" header_text)
            string(REGEX MATCH "[ *>]register_standin[(]" found "${header_text}")
            if(found)
                set_property(GLOBAL APPEND PROPERTY KAL_HOST_STANDINS ${host_name})
            endif()
        endif()
    endif()

    if(sources)
        add_library(${target} SHARED ${sources})
        install(TARGETS ${target} LIBRARY DESTINATION "${KAL_INSTALL_MODULE_DIR}")
        target_include_directories(${target} PUBLIC "${KAL_SOURCE_ROOT}")
        target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE kal_warnings)
        target_compile_definitions(${target} PRIVATE ${inside})
        # A library's calls of its own functions bind inside it when it is
        # linked, so the loader does not look them up in every library of
        # the process at each start (the command-line host loads over a
        # hundred).  Data keeps one definition per process: shared statics
        # and type information stay what they are.
        target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${KAL_SOURCE_ROOT}")
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()

    if(KAL_BUILD_TESTS)
        file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
        if(tests)
            add_executable(${target}_tests ${tests})
            target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS}
                                  GTest::gtest GTest::gtest_main GTest::gmock kal_warnings)
            target_compile_definitions(${target}_tests PRIVATE
                KAL_SAMPLES_DIR="${KAL_SAMPLES_DIR}"
                KAL_SCHEMAS_DIR="${KAL_SCHEMAS_DIR}"
                KAL_SOURCE_DIR="${KAL_SOURCE_ROOT}"
                KAL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
            kal_test_definitions(${target}_tests ${target})
            foreach(fixtures IN LISTS ARG_TEST_FIXTURES)
                kal_inside_definition(${fixtures} fixtures_inside)
                target_compile_definitions(${target}_tests PRIVATE ${fixtures_inside}_TESTS)
            endforeach()
            # Labels and environment are set after discovery: passed through
            # gtest_discover_tests' PROPERTIES, lists lose their structure.
            gtest_discover_tests(${target}_tests
                DISCOVERY_TIMEOUT 120
                TEST_LIST ${target}_TESTS
                PROPERTIES TIMEOUT 300)
            string(JOIN ";" labels unit ${target} ${ARG_LABELS})
            set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_test_properties.cmake")
            file(WRITE "${props_file}"
                "foreach(test_name IN LISTS ${target}_TESTS)\n"
                "    set_tests_properties(\"\${test_name}\" PROPERTIES\n"
                "        LABELS \"${labels}\"\n"
                "        ENVIRONMENT \"PROJ_NETWORK=OFF;TMPDIR=${CMAKE_BINARY_DIR}/test-tmp;KAL_SAMPLES_DIR=${KAL_SAMPLES_DIR}\")\n"
                "endforeach()\n")
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
        endif()
    endif()
endfunction()

# Adds every folder that has a CMakeLists.txt one level below the package roots,
# and the top-level deliverables.
function(kal_collect_subdirectories)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-tmp")
    foreach(root common host sketchboard conformance operat)
        file(GLOB lists CONFIGURE_DEPENDS "${KAL_SOURCE_ROOT}/${root}/*/CMakeLists.txt")
        list(SORT lists)
        foreach(list_file IN LISTS lists)
            get_filename_component(dir "${list_file}" DIRECTORY)
            add_subdirectory("${dir}")
        endforeach()
    endforeach()
    foreach(top dossier_core register_reader point_list_reader)
        if(EXISTS "${KAL_SOURCE_ROOT}/${top}/CMakeLists.txt")
            add_subdirectory("${KAL_SOURCE_ROOT}/${top}")
        endif()
    endforeach()
endfunction()
