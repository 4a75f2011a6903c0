# The compiler cache of the build (cmake/KalCompilerCache.cmake), configured
# in a small project with a stand-in ccache first on the PATH:
#   - by default every compilation goes through ccache, its base folder the
#     checkout being configured (so a checkout elsewhere hashes the same);
#   - -DKAL_CCACHE=OFF switches it off;
#   - a launcher the caller chose in the environment is left as it is.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P compiler_cache.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(checkout "${WORK_DIR}/checkout")
file(MAKE_DIRECTORY "${checkout}" "${WORK_DIR}/bin")
file(WRITE "${WORK_DIR}/bin/ccache" "#!/bin/sh\nexec \"$@\"\n")
file(CHMOD "${WORK_DIR}/bin/ccache" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${checkout}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES NONE)
list(APPEND CMAKE_MODULE_PATH \"${SOURCE_DIR}/cmake\")
include(KalCompilerCache)
file(WRITE \"\${CMAKE_BINARY_DIR}/launchers.txt\" \"C=\${CMAKE_C_COMPILER_LAUNCHER}\\nCXX=\${CMAKE_CXX_COMPILER_LAUNCHER}\\n\")
")

# Configures the probe into WORK_DIR/<name> with the environment changes
# `env` and the cache entries `options`; the launchers it chose.
function(configure name env options out_var)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=CMAKE_C_COMPILER_LAUNCHER
                            --unset=CMAKE_CXX_COMPILER_LAUNCHER "PATH=${WORK_DIR}/bin:$ENV{PATH}" ${env}
                            "${CMAKE_COMMAND}" -S "${checkout}" -B "${WORK_DIR}/${name}" ${options}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${name}: configure failed (${rc})\n${out}\n${err}")
    endif()
    file(READ "${WORK_DIR}/${name}/launchers.txt" launchers)
    set(${out_var} "${launchers}" PARENT_SCOPE)
endfunction()

set(expected "${CMAKE_COMMAND};-E;env;CCACHE_BASEDIR=${checkout};CCACHE_NOHASHDIR=true;${WORK_DIR}/bin/ccache")
configure(default "" "" launchers)
if(NOT launchers STREQUAL "C=${expected}\nCXX=${expected}\n")
    message(FATAL_ERROR "default: launchers\n${launchers}\nexpected ${expected}")
endif()

configure(off "" "-DKAL_CCACHE=OFF" launchers)
if(NOT launchers STREQUAL "C=\nCXX=\n")
    message(FATAL_ERROR "KAL_CCACHE=OFF: launchers\n${launchers}")
endif()

# A launcher of the caller's own, for one language: kept; the other gets ccache.
configure(own "CMAKE_CXX_COMPILER_LAUNCHER=/opt/own-launcher" "" launchers)
if(NOT launchers MATCHES "^C=${expected}\nCXX=(/opt/own-launcher)?\n$")
    message(FATAL_ERROR "own launcher: launchers\n${launchers}")
endif()
