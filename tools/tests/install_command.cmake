# cmake --install: the installed tree works on its own.  The build is
# installed into a fresh prefix and the installed kalviron runs from another
# folder with the schema folder setting unset, so that the build tree's data
# (found from the build tree's host only) is out of its reach: project init
# and the cover page find the document templates beside the installed
# documentation library, validate checks against the installed schemas, puwg
# looks for its data beside its installed library.
#
#   cmake -DBUILD_DIR=... -DSAMPLES_DIR=... -DWORK_DIR=... -P install_command.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefiks")
set(away "${WORK_DIR}/gdzie-indziej")
file(MAKE_DIRECTORY "${away}")

function(expect_match what text regex)
    if(NOT text MATCHES "${regex}")
        message(FATAL_ERROR "${what}: no match for ${regex} in:\n${text}")
    endif()
endfunction()

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install: exit ${rc}\n${out}\n${err}")
endif()
set(kalviron "${prefix}/bin/kalviron")
foreach(file bin/kalviron lib/kalviron/libkal_dossier_core.so lib/kalviron/szablony/operat/okladka.docx
             lib/kalviron/data/teryt_jednostki.csv lib/kalviron/data/baza_obrebow_z_urzedami.csv
             share/kalviron/schemas/registers/EGIB.XSD share/kalviron/schemas/ogc/catalog.xml)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "install: ${prefix}/${file} missing")
    endif()
endforeach()

# The installed host with the build tree's host out of the way: the setting
# unset, run from a folder of its own.
function(run_installed out_var rc_var)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=KALVIRON_XSD_DIR --unset=LD_LIBRARY_PATH
                            "${kalviron}" ${ARGN}
                    WORKING_DIRECTORY "${away}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    set(${out_var} "${out}${err}" PARENT_SCOPE)
    set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

# The libraries it loads are the installed ones.
execute_process(COMMAND ldd "${kalviron}" OUTPUT_VARIABLE libraries RESULT_VARIABLE rc)
string(REGEX MATCHALL "libkal_[a-z0-9_]+\\.so => [^ ]+" loaded "${libraries}")
foreach(line IN LISTS loaded)
    if(NOT line MATCHES "=> ${prefix}/(bin/\\.\\./)?lib/kalviron/")
        message(FATAL_ERROR "install: ${line} is not the installed library")
    endif()
endforeach()

# project init and the cover page: the templates beside the installed library.
file(COPY_FILE "${SAMPLES_DIR}/dane-EGiB.gml" "${away}/zasob.gml")
run_installed(out rc project init "${away}/projekt.sqlite" --gml "${away}/zasob.gml" --subject "811"
              --set "nazwa_pracy=Podział działki 811")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed project init: exit ${rc}\n${out}")
endif()
run_installed(out rc document okladka --project "${away}/projekt.sqlite" --data-dokumentu 01.02.2026
              --out "${away}/okladka.docx")
if(NOT rc EQUAL 0 OR NOT EXISTS "${away}/okladka.docx")
    message(FATAL_ERROR "installed document okladka: exit ${rc}\n${out}")
endif()

# validate: the installed schemas, found without --xsd-dir.
run_installed(out rc validate "${away}/zasob.gml")
expect_match("installed validate EGiB (exit ${rc})" "${out}" "Walidacja XSD: poprawny\n")
file(COPY_FILE "${SAMPLES_DIR}/dane-GESUT.gml" "${away}/gesut.gml")
run_installed(out rc validate "${away}/gesut.gml")
expect_match("installed validate GESUT" "${out}" "Walidacja XSD: niepoprawny\n")
expect_match("installed validate GESUT" "${out}" "\\[Linia 19\\] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}zrodlo'")

# puwg: its data folder is the one beside the installed library, and a
# conversion runs.
run_installed(out rc puwg --status)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed puwg --status: exit ${rc}\n${out}")
endif()
expect_match("installed puwg --status" "${out}" "\"${prefix}/lib/kalviron/data/transpol/PL_grid_001.bin\"")
# Every folder it looks in lies in the installed tree or the working folder.
string(REPLACE "\"${prefix}/" "" rest "${out}")
string(REPLACE "\"${away}/" "" rest "${rest}")
string(FIND "${rest}" "\"/" outside)
if(NOT outside EQUAL -1)
    message(FATAL_ERROR "installed puwg looks outside the installed tree:\n${out}")
endif()
file(WRITE "${away}/punkty.txt" "5800000 6520000\n")
run_installed(out rc puwg 2177 2172 --local-adjustment off "${away}/punkty.txt")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed puwg: exit ${rc}\n${out}")
endif()

# The examples beside the schemas: the installed tree copied to another
# folder (so that nothing outside it, the build tree included, is in reach)
# runs its demo without EXAMPLES from any folder, and validates the demo's
# export with the installed control templates.
foreach(file share/kalviron/examples/demo/zasob.gml share/kalviron/examples/validation/EGIB_1.0.json)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "install: ${prefix}/${file} missing")
    endif()
endforeach()
set(moved "${WORK_DIR}/przeniesiony")
file(COPY "${prefix}/" DESTINATION "${moved}")
set(kalviron "${moved}/bin/kalviron")
run_installed(out rc demo --help)
expect_match("installed demo --help" "${out}" "\n  EXAMPLES: folder danych przykładowych ")
expect_match("installed demo --help" "${out}" "zainstalowane z programem: ${moved}/share/kalviron/examples\n")
expect_match("installed demo --help" "${out}" "\n  OUT_DIR: folder plików wynikowych ")
run_installed(out rc demo)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed demo: exit ${rc}\n${out}")
endif()
expect_match("installed demo" "${out}" "demo na danych przykładowych ${moved}/share/kalviron/examples\n")
expect_match("installed demo" "${out}" "kalviron demo: wszystkie kroki zakończone\n")
string(REGEX MATCH "Pliki wynikowe: ([^\n]+)\n" found "${out}")
set(demo_out "${CMAKE_MATCH_1}")
run_installed(out rc validate "${demo_out}/eksport/demo-EGiB.gml")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed validate of the demo's export: exit ${rc}\n${out}")
endif()
expect_match("installed validate of the demo's export" "${out}"
             "\nSzablon: EGIB 1.0 \\(EGIB_1\\.0\\.json; ")
# A templates folder of the working folder counts only when it holds control
# templates: an empty one (the document templates' folder name) is passed
# over for the installed ones.
file(MAKE_DIRECTORY "${away}/szablony")
run_installed(out rc validate "${demo_out}/eksport/demo-EGiB.gml")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed validate beside an empty szablony: exit ${rc}\n${out}")
endif()
expect_match("validate beside an empty szablony" "${out}"
             "\nSzablon: EGIB 1.0 \\(EGIB_1\\.0\\.json; ")
file(REMOVE_RECURSE "${away}/szablony")
# Example data given that is not there: the folder named, and EXAMPLES.
run_installed(out rc demo "${away}/brak" "${away}/demo-brak")
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "installed demo without its data: exit ${rc}\n${out}")
endif()
expect_match("installed demo without its data" "${out}"
             "kalviron demo: brak danych przykładowych \\(demo/zasob.gml, demo/zasob-nowy.gml i demo/arkusz.dxf\\) w: ${away}/brak; folder przykładów podaj jako EXAMPLES: kalviron demo EXAMPLES \\[OUT_DIR\\]\n")

# The installed tree is the size of the build: it goes once every check passed (a failure keeps it).
file(REMOVE_RECURSE "${WORK_DIR}")
