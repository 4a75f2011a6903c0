# The compiler cache: with KAL_CCACHE on (the default) and ccache installed,
# every compilation goes through ccache, so that a repeated build on one
# machine compiles only what changed.  The cache lies outside the checkout
# (ccache's own folder, ~/.cache/ccache unless CCACHE_DIR names another) and
# paths are hashed relative to the checkout (its base folder), so that a fresh
# checkout in another folder still hits.  A launcher the caller already chose
# (CMAKE_<LANG>_COMPILER_LAUNCHER, as a cache entry or in the environment)
# is kept as it is.

option(KAL_CCACHE "Compile through ccache when it is installed" ON)

if(KAL_CCACHE)
    find_program(KAL_CCACHE_PROGRAM ccache)
    if(KAL_CCACHE_PROGRAM)
        foreach(lang C CXX)
            if(NOT CMAKE_${lang}_COMPILER_LAUNCHER AND "$ENV{CMAKE_${lang}_COMPILER_LAUNCHER}" STREQUAL "")
                set(CMAKE_${lang}_COMPILER_LAUNCHER
                    "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=true
                    "${KAL_CCACHE_PROGRAM}")
            endif()
        endforeach()
    endif()
endif()
