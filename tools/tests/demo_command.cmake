# kalviron demo: the surveyor's job on the bundled example data, each step
# with its exit status and each written file where the demo says it lies:
# the export, its checks and the sheet, then the operat (the project from
# the register file, its new state and the field lists, the plan, the point
# mapping, the documents saved in the catalogue and the catalogue's list).
#   - schemas found (the schema folder setting, else the build tree's copy of
#     the project's schemas): the export and the validation check against them;
#   - no schemas where the setting points: every step runs with the schema
#     check switched off, the terminal says so and where to put the schemas.
# The versioned files hold exactly the edits: the moved building vertex, the
# new building, parcel 809/2 closed and divided into 809/3 and 809/4 with two
# new boundary points, the closed fence; the unchanged utility register gets
# no file.  The land-change workbook sets the subject parcels' old state
# beside their new parcels.
#
#   cmake -DKALVIRON=... -DVERSION=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P demo_command.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/empty")

# Runs the demo into WORK_DIR/<name> with the given environment changes.
function(run_demo name)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN} "${KALVIRON}" demo "${SOURCE_DIR}/examples"
                            "${WORK_DIR}/${name}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "demo (${name}): exit ${rc}\n${out}\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_match what text regex)
    if(NOT text MATCHES "${regex}")
        message(FATAL_ERROR "${what}: no match for ${regex} in:\n${text}")
    endif()
endfunction()

# The rows of the docx file `docx` (unpacked into `into`) in `var`, each its
# cell texts between "|", blanks around them dropped.
function(docx_rows into docx var)
    file(REMOVE_RECURSE "${into}")
    file(ARCHIVE_EXTRACT INPUT "${docx}" DESTINATION "${into}")
    file(READ "${into}/word/document.xml" document)
    string(REPLACE ";" "" document "${document}")
    string(REPLACE "</w:tr>" ";" rows "${document}")
    set(out "")
    foreach(row IN LISTS rows)
        string(REGEX REPLACE "<[^>]*>" "|" cells "${row}")
        string(REGEX REPLACE "\\|+" "|" cells "${cells}")
        string(STRIP "${cells}" cells)
        list(APPEND out "${cells}")
    endforeach()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

# The steps, their statuses and the written files of a run into WORK_DIR/<name>.
function(check_run name out)
    if(NOT EXISTS "${WORK_DIR}/${name}/.kalviron-demo")
        message(FATAL_ERROR "${name}: the output folder is not marked as the demo's own")
    endif()
    string(FIND "${out}" "kalviron ${VERSION}: demo " at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "${name}: the first line does not carry version ${VERSION}:\n${out}")
    endif()
    foreach(step RANGE 1 25)
        expect_match("${name}: step ${step}" "${out}" "\n== ${step}: kod wyjścia 0\n")
    endforeach()
    foreach(command "read" "entities" "export-diff" "validate" "audit" "clip" "legibility" "project init"
                    "plan" "point-mapping" "document okladka" "document spis-tresci" "document wzde-dzialki"
                    "document wzde-budynek" "document wzde-punkty" "document wykaz-egib"
                    "document wykaz-szczegolow" "document wykaz-gruntowy" "document sprawozdanie" "catalogue")
        expect_match("${name}: ${command}" "${out}" "\n\\$ kalviron ${command} ")
    endforeach()
    expect_match("${name}: clip" "${out}" "\\$ kalviron clip [^\n]* --pipeline ")
    expect_match("${name}: validate" "${out}" "\\$ kalviron validate [^\n]*demo-EGiB.gml --comprehensive --base ")
    expect_match("${name}: validate" "${out}" "\\$ kalviron validate [^\n]*demo-BDOT500.gml --comprehensive --base ")
    expect_match("${name}: audit" "${out}" "\\$ kalviron audit [^\n]*demo-EGiB.gml [^\n]*demo-BDOT500.gml --base ")
    expect_match("${name}: end" "${out}" "kalviron demo: wszystkie kroki zakończone\n$")
    # The operat's project without a GML before the division, as project
    # --help asks; the second one, of the land-change workbooks, with the
    # register file in that role; the workbooks saved into the operat's catalogue.
    expect_match("${name}: project" "${out}" "\n== 10\\. [^\n]*\n\\$ kalviron project init [^\n]* --stan-nowy [^\n]*zasob-nowy.gml --mapping auto --txt ")
    expect_match("${name}: project 2" "${out}" "\n== 11\\. [^\n]*\n\\$ kalviron project init [^\n]* --stan-nowy [^\n]*zasob-nowy.gml --przed-podzialem [^\n]*/zasob.gml --mapping auto --txt ")
    expect_match("${name}: workbooks of project 2" "${out}" "\\$ kalviron document wykaz-gruntowy --project [^\n]* --id 2 --out-dir ")
    foreach(n 1 2)
        expect_match("${name}: workbook ${n} saved" "${out}" "\\$ kalviron catalogue --project [^\n]* --id 1 save wykaz_gruntowy 'Wykaz zmian gruntowych ${n}.xlsx' [^\n]*/wykaz_zmian_gruntowych_${n}.xlsx\n")
    endforeach()
    # Each step's line pastes into a shell: an argument with a space or a shell character quoted.
    expect_match("${name}: quoted subjects" "${out}" "\\$ kalviron project init [^\n]* --subject '809/1, 809/2' ")
    expect_match("${name}: quoted --set" "${out}" " --set 'nazwa_pracy=Podział działki 809/2 i aktualizacja ")
    # Every document saved in the catalogue, which lists them.
    foreach(type okladka spis wzde_dzialka wzde_budynek wzde_punkt wykaz_punktow_egib wykaz_szczegolow
                 wykaz_gruntowy sprawozdanie)
        expect_match("${name}: catalogue ${type}" "${out}" "\ndokument [0-9]+ projekt_id=1 typ_dokumentu=${type} ")
    endforeach()
    set(folder "${WORK_DIR}/${name}")
    foreach(file encje.json encje-po-edycji.json eksport/demo-EGiB.gml eksport/demo-BDOT500.gml arkusz.json
                 arkusz-czytelny.json projekt.sqlite plan.json mapowanie-punktow.json dokumenty/okladka.docx
                 dokumenty/spis-tresci.docx dokumenty/wzde-dzialki.docx dokumenty/wzde-budynek.docx
                 dokumenty/wzde-punkty.docx dokumenty/wykaz-egib.docx dokumenty/wykaz-szczegolow.docx
                 dokumenty/wykaz_zmian_gruntowych_1.xlsx dokumenty/sprawozdanie.docx)
        if(NOT EXISTS "${folder}/${file}")
            message(FATAL_ERROR "${name}: ${folder}/${file} not written")
        endif()
        string(FIND "${out}" "\n  ${folder}/${file}" listed)
        if(listed EQUAL -1)
            message(FATAL_ERROR "${name}: ${folder}/${file} not listed:\n${out}")
        endif()
    endforeach()
    # Every file the demo wrote is listed, its own mark aside, and only those.
    file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
    list(REMOVE_ITEM written ".kalviron-demo")
    list(LENGTH written count)
    string(FIND "${out}" "\nZapisane pliki (${count}):\n" listed_count)
    if(listed_count EQUAL -1)
        message(FATAL_ERROR "${name}: the list does not count the ${count} files written:\n${out}")
    endif()
    foreach(file IN LISTS written)
        string(FIND "${out}" "\n  ${folder}/${file}" listed)
        if(listed EQUAL -1)
            message(FATAL_ERROR "${name}: ${folder}/${file} written but not listed:\n${out}")
        endif()
    endforeach()
    if(EXISTS "${folder}/eksport/demo-GESUT.gml")
        message(FATAL_ERROR "${name}: a file for the unchanged utility register")
    endif()

    # The EGiB file: the building's closing version at its source vertex and
    # its new version with the vertex moved by (0.50, 0.40); the new building.
    file(READ "${folder}/eksport/demo-EGiB.gml" egib)
    string(REGEX MATCHALL "<egb:EGB_Budynek " buildings "${egib}")
    list(LENGTH buildings count)
    if(NOT count EQUAL 3)
        message(FATAL_ERROR "${name}: ${count} building versions in the EGiB file, not 3:\n${egib}")
    endif()
    expect_match("${name}: moved vertex" "${egib}" "5724120\\.40 8430722\\.50")
    expect_match("${name}: source vertex" "${egib}" "5724120\\.00 8430722\\.00")
    expect_match("${name}: new building" "${egib}" "5724110\\.00 8430750\\.00 5724110\\.00 8430764\\.00")
    # The division: the parent's closing version, the two new parcels and
    # their new boundary points; the new building stands on 809/3.
    string(FIND "${egib}" "lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000002<" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${name}: no version of the divided parcel 809/2:\n${egib}")
    endif()
    string(SUBSTRING "${egib}" ${at} 700 divided)
    expect_match("${name}: divided parcel closed" "${divided}" "koniecObiekt>[0-9T:-]+<")
    expect_match("${name}: divided parcel" "${divided}" "idDzialki>061304_5\\.0012\\.809/2<")
    foreach(parcel 809/3 809/4)
        expect_match("${name}: new parcel ${parcel}" "${egib}" "idDzialki>061304_5\\.0012\\.${parcel}<")
    endforeach()
    foreach(point 1004.7 1004.8)
        expect_match("${name}: new point ${point}" "${egib}" "idPunktu>${point}<")
    endforeach()
    expect_match("${name}: building on 809/3" "${egib}" "dzialkaZabudowana [^>]*5d3a0c21-7e44-4b9a-9f10-000000000008_")
    # The parcel change list: 809/2 divided into 809/3 and 809/4 (its row's
    # new state holds both), 809/1 beside itself.
    docx_rows("${folder}/wzde" "${folder}/dokumenty/wzde-dzialki.docx" rows)
    set(division_row "")
    set(kept_row "")
    foreach(cells IN LISTS rows)
        if(cells MATCHES "\\|809/2\\|061304_5\\.0012\\.809/2\\|")
            set(division_row "${cells}")
        elseif(cells MATCHES "\\|809/1\\|061304_5\\.0012\\.809/1\\|")
            set(kept_row "${cells}")
        endif()
    endforeach()
    expect_match("${name}: wzde-dzialki 809/2 -> 809/3, 809/4" "${division_row}"
                 "\\|809/2\\|061304_5\\.0012\\.809/2\\|[^|]+\\|R-RIVa\\|[^|]+\\|809/3\\|809/4\\|061304_5\\.0012\\.809/3\\|061304_5\\.0012\\.809/4\\|")
    expect_match("${name}: wzde-dzialki 809/1 -> 809/1" "${kept_row}"
                 "\\|809/1\\|061304_5\\.0012\\.809/1\\|[^|]+\\|R-RIVa\\|[^|]+\\|809/1\\|061304_5\\.0012\\.809/1\\|")
    # The land-change workbooks: the division's own, old 809/2 (0.16 ha)
    # beside new 809/3 (0.12 ha) and 809/4 (0.04 ha), the same total; then
    # the general one of 809/1, old and new.
    file(REMOVE_RECURSE "${folder}/wykaz")
    file(ARCHIVE_EXTRACT INPUT "${folder}/dokumenty/wykaz_zmian_gruntowych_1.xlsx" DESTINATION "${folder}/wykaz")
    file(READ "${folder}/wykaz/xl/sharedStrings.xml" workbook)
    foreach(cell "809/2\n061304_5\\.0012\\.809/2<" "809/3\n061304_5\\.0012\\.809/3<"
                 "809/4\n061304_5\\.0012\\.809/4<" ">0,1200<" ">0,0400<" ">Razem<" ">0,1600<")
        expect_match("${name}: workbook ${cell}" "${workbook}" "${cell}")
    endforeach()
    string(FIND "${workbook}" "809/1" other)
    if(NOT other EQUAL -1)
        message(FATAL_ERROR "${name}: parcel 809/1 in the workbook of the division of 809/2")
    endif()
    file(REMOVE_RECURSE "${folder}/wykaz")
    file(ARCHIVE_EXTRACT INPUT "${folder}/dokumenty/wykaz_zmian_gruntowych_2.xlsx" DESTINATION "${folder}/wykaz")
    file(READ "${folder}/wykaz/xl/sharedStrings.xml" workbook)
    expect_match("${name}: general workbook 809/1" "${workbook}" "809/1\n061304_5\\.0012\\.809/1<")
    string(FIND "${workbook}" "809/3" other)
    if(NOT other EQUAL -1)
        message(FATAL_ERROR "${name}: a successor of 809/2 in the general workbook")
    endif()
    if(EXISTS "${folder}/dokumenty/wykaz_zmian_gruntowych_3.xlsx")
        message(FATAL_ERROR "${name}: more than the two workbooks")
    endif()
    # The contents, made after every other document: each by its kind's
    # title and subject, the contents themselves last.
    docx_rows("${folder}/spis" "${folder}/dokumenty/spis-tresci.docx" rows)
    set(listed "")
    foreach(cells IN LISTS rows)
        if(cells MATCHES "^\\|[0-9]+\\|")
            string(APPEND listed "${cells}\n")
        endif()
    endforeach()
    set(expected "|1|Okładka|\n|2|Wykaz zmian danych ewidencyjnych działek|\n"
        "|3|Wykaz zmian danych ewidencyjnych budynku (budynek 061304_5.0012.809/1.1_BUD)|\n"
        "|4|Wykaz zmian danych ewidencyjnych punktów (działka 809/1)|\n"
        "|5|Wykaz współrzędnych punktów EGiB|\n|6|Wykaz współrzędnych punktów szczegółów|\n"
        "|7|Wykaz zmian gruntowych|\n|8|Wykaz zmian gruntowych|\n|9|Sprawozdanie techniczne|\n"
        "|10|Spis treści|\n")
    string(CONCAT expected ${expected})
    if(NOT listed STREQUAL expected)
        message(FATAL_ERROR "${name}: the rows of the contents:\n${listed}expected:\n${expected}")
    endif()
    # The BDOT500 file: the fence closed under its own identifier.
    file(READ "${folder}/eksport/demo-BDOT500.gml" bdot)
    expect_match("${name}: fence" "${bdot}" "lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000006<")
    expect_match("${name}: fence closed" "${bdot}" "koniecObiekt>[0-9T:-]+<")
    string(FIND "${out}" "Nie znaleziono pliku schematu XSD" missing)
    if(NOT missing EQUAL -1)
        message(FATAL_ERROR "${name}: a missing schema failed a step:\n${out}")
    endif()
endfunction()

# The schema folder setting names the project's schema folder.
run_demo(setting "KALVIRON_XSD_DIR=${SCHEMAS_DIR}")
check_run(setting "${out}")
expect_match("setting" "${out}" "Schematy rejestrów: ${SCHEMAS_DIR}/registers \\(katalog OGC: ${SCHEMAS_DIR}/ogc/catalog.xml\\)\n")
expect_match("setting: export" "${out}" "\\$ kalviron export-diff [^\n]* --xsd-dir ${SCHEMAS_DIR}/registers --catalog ")
string(REGEX MATCHALL "Walidacja XSD: poprawny" checked "${out}")
list(LENGTH checked count)
if(NOT count EQUAL 2)
    message(FATAL_ERROR "setting: ${count} files checked against their schema, not 2:\n${out}")
endif()
foreach(copy EGIB_1.11.XSD BDOT500_1.3.XSD)
    if(NOT EXISTS "${WORK_DIR}/setting/eksport/${copy}")
        message(FATAL_ERROR "setting: no register schema ${copy} beside the export files")
    endif()
endforeach()

# Without the setting: the build tree's copy beside the host's folder.
get_filename_component(host_dir "${KALVIRON}" DIRECTORY)
get_filename_component(build_schemas "${host_dir}/../data/schemas" ABSOLUTE)
# An empty folder is taken, and marked as the demo's own.
file(MAKE_DIRECTORY "${WORK_DIR}/beside")
run_demo(beside --unset=KALVIRON_XSD_DIR)
check_run(beside "${out}")
expect_match("beside" "${out}" "Schematy rejestrów: ${build_schemas}/registers \\(katalog OGC: ${build_schemas}/ogc/catalog.xml\\)\n")

# The setting points at a folder without schemas: the check is off, and said so.
# A folder holding the demo's mark is written over, whatever it holds.
file(WRITE "${WORK_DIR}/none/.kalviron-demo" "")
file(WRITE "${WORK_DIR}/none/projekt.sqlite" "stary wynik dema\n")
run_demo(none "KALVIRON_XSD_DIR=${WORK_DIR}/empty")
check_run(none "${out}")
expect_match("none" "${out}" "Nie znaleziono schematów rejestrów \\(EGIB.XSD, BDOT500.XSD, GESUT.XSD\\) w: ${WORK_DIR}/empty\n")
expect_match("none" "${out}" "BEZ sprawdzenia schematem XSD[^\n]* wskaż folder schematów zmienną KALVIRON_XSD_DIR")
expect_match("none: export" "${out}" "\\$ kalviron export-diff [^\n]* demo --no-xsd\n")
expect_match("none: files" "${out}" "demo-EGiB.gml \\(bez sprawdzenia schematem XSD\\)")
string(REGEX MATCHALL "Walidacja XSD: nie wykonano" unchecked "${out}")
list(LENGTH unchecked count)
if(NOT count EQUAL 2)
    message(FATAL_ERROR "none: ${count} files left unchecked, not 2:\n${out}")
endif()

# Example data that is not there: a message and exit 1.
execute_process(COMMAND "${KALVIRON}" demo "${WORK_DIR}/empty" "${WORK_DIR}/missing"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "kalviron demo: brak danych przykładowych")
    message(FATAL_ERROR "demo without example data: exit ${rc}\n${err}")
endif()
