# The private names of the differential export live in one header per stage
# of the export, each in the detail/ folder of the stage's own folder
# (module_base.hpp, their base, in the module's detail/), and each source
# includes the stage headers it uses:
#   - all_stages.hpp only gathers the stage headers (for tests and benchmarks)
#     and declares nothing itself, its guard aside; no source of the module
#     includes it;
#   - every stage header exists at <stage>/detail/<stage>.hpp and is gathered there.
#
#   cmake -DSOURCE_DIR=... -P delta_publisher_headers.cmake

cmake_minimum_required(VERSION 3.25)

set(folder "${SOURCE_DIR}/sketchboard/delta_publisher")
set(stages module_base change_analysis label_matching selection clusters inheritance derived_versions
           object_builder file_writer)

# Its guard (docs/layout.md) admits the includers; the rest are includes and comments.
file(READ "${folder}/detail/all_stages.hpp" text)
set(continued "[^\n]*(\\\\\n[^\n]*)*\n")
string(REGEX REPLACE "\n#if !defined\\(KAL_INSIDE_${continued}#error${continued}#endif\n" "\n" text "${text}")
string(REPLACE ";" "\\;" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
foreach(line IN LISTS lines)
    if(NOT line STREQUAL "" AND NOT line MATCHES "^(#pragma once|#include \"sketchboard/delta_publisher/([a-z_]+/)?detail/[a-z_]+\\.hpp\"|//.*)$")
        message(FATAL_ERROR "all_stages.hpp declares something itself: ${line}")
    endif()
endforeach()
foreach(stage IN LISTS stages)
    if(stage STREQUAL "module_base")
        set(header "detail/${stage}.hpp")
    else()
        set(header "${stage}/detail/${stage}.hpp")
    endif()
    if(NOT EXISTS "${folder}/${header}")
        message(FATAL_ERROR "no stage header ${header}")
    endif()
    file(STRINGS "${folder}/detail/all_stages.hpp" gathered REGEX "^#include \"sketchboard/delta_publisher/${header}\"$")
    if(NOT gathered)
        message(FATAL_ERROR "all_stages.hpp does not gather ${stage}.hpp")
    endif()
endforeach()

file(GLOB sources "${folder}/*.cpp" "${folder}/*/*.cpp")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"sketchboard/delta_publisher/")
    if(includes MATCHES "delta_publisher/detail/all_stages\\.hpp")
        message(FATAL_ERROR "${source} includes all_stages.hpp instead of the stage headers it uses")
    endif()
endforeach()
