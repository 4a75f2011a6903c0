# External libraries, found once for the whole tree.  Every dependency here is
# installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(LibXml2 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
# libzip: the packages of office documents (docx).
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# PROJ: coordinate operations between EPSG systems (cs2cs for the benchmark).
pkg_check_modules(PROJ REQUIRED IMPORTED_TARGET proj)
# zstd: the register reader packs the document text it has read.
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
# SQLite: the project database of the documentation host stand-in.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# libxlsxwriter: the workbooks of the land-change list.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)

# GEOS: the C API only.
find_program(KAL_GEOS_CONFIG geos-config REQUIRED)
execute_process(COMMAND ${KAL_GEOS_CONFIG} --version OUTPUT_VARIABLE KAL_GEOS_VERSION
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${KAL_GEOS_CONFIG} --includes OUTPUT_VARIABLE KAL_GEOS_INCLUDES
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${KAL_GEOS_CONFIG} --clibs OUTPUT_VARIABLE KAL_GEOS_CLIBS
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(KAL_GEOS_VERSION VERSION_LESS 3.11)
    message(FATAL_ERROR "GEOS >= 3.11 is required, found ${KAL_GEOS_VERSION}")
endif()
add_library(kal_geos_c INTERFACE)
target_include_directories(kal_geos_c SYSTEM INTERFACE ${KAL_GEOS_INCLUDES})
separate_arguments(KAL_GEOS_CLIBS_LIST UNIX_COMMAND "${KAL_GEOS_CLIBS}")
target_link_libraries(kal_geos_c INTERFACE ${KAL_GEOS_CLIBS_LIST})
target_compile_definitions(kal_geos_c INTERFACE GEOS_USE_ONLY_R_API)

# The files of the libraries above that the tree's libraries load (ICU's i18n
# part is linked but not loaded), for the host to name first (see
# tools/CMakeLists.txt); the libraries these load in turn are found from them.
set(kal_geos_dirs "")
foreach(flag IN LISTS KAL_GEOS_CLIBS_LIST)
    if(flag MATCHES "^-L(.+)$")
        list(APPEND kal_geos_dirs "${CMAKE_MATCH_1}")
    endif()
endforeach()
find_library(KAL_GEOS_C_LIBRARY geos_c HINTS ${kal_geos_dirs} REQUIRED)
set(KAL_LOADED_EXTERNAL_LIBRARIES
    ${LIBXML2_LIBRARY} ${OPENSSL_CRYPTO_LIBRARY} ${ICU_UC_LIBRARY} ${ICU_DATA_LIBRARY}
    ${PCRE2_LINK_LIBRARIES} ${LIBZIP_LINK_LIBRARIES} ${PROJ_LINK_LIBRARIES} ${SQLITE3_LINK_LIBRARIES}
    ${XLSXWRITER_LINK_LIBRARIES} ${KAL_GEOS_C_LIBRARY})

if(KAL_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()

# Warnings are errors in every build.
add_library(kal_warnings INTERFACE)
target_compile_options(kal_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wmissing-declarations -Wnon-virtual-dtor -Werror
    # g++ 12 reports std::string's small-buffer moves as maybe-uninitialized
    # once inlining is on; the debug (tested) build keeps the warning.
    $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)

add_library(kal_sanitize INTERFACE)
if(KAL_SANITIZE)
    target_compile_options(kal_sanitize INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(kal_sanitize INTERFACE -fsanitize=address,undefined)
    # Applies to every target, including GoogleTest's main.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
