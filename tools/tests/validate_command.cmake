# kalviron validate: the register samples with the example templates, every
# register with the schema check and the topology checks; a file of two
# registers checked register by register; a file that declares a document
# type, a file of no register and a broken template told with a non-zero exit;
# a file too large for the memory at hand refused before it is parsed.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P validate_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(settings --templates "${SOURCE_DIR}/examples/validation" --xsd-dir "${SCHEMAS_DIR}/registers"
             --catalog "${SCHEMAS_DIR}/ogc/catalog.xml")

function(expect_in out text what)
    string(FIND "${out}" "${text}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${what}: no '${text}' in:\n${out}")
    endif()
endfunction()

# GESUT: the two schema defects of the file (empty zrodlo and status, lines 19
# and 20 of its first feature) and the findings the reading of the file gives.
execute_process(COMMAND "${KALVIRON}" validate "${SAMPLES_DIR}/dane-GESUT.gml" --comprehensive ${settings}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "GESUT: exit ${rc}\n${out}\n${err}")
endif()
expect_in("${out}" "Typ GML: GESUT\n" "GESUT")
expect_in("${out}" "Walidacja XSD: niepoprawny\n" "GESUT")
expect_in("${out}" "[Linia 19] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}zrodlo': [facet 'enumeration'] The value '' is not an element" "GESUT")
expect_in("${out}" "[Linia 20] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}status': [facet 'enumeration'] The value '' is not an element" "GESUT")
expect_in("${out}" "Kontrola gesut_k1 (GES_InneUrzadzeniaTowarzyszace): Urzadzenie towarzyszace bez zrodla lub statusu: liczba błędów 1\n  PL.PZGIK.0000.GESUT_45734447-5086-3552-1832-043618858216_2022-05-04T11-03-09: brak zrodla danych lub statusu\n" "GESUT")
expect_in("${out}" "Kontrola gesut_k2 (GES_PrzewodWodociagowy): Przewod wodociagowy o duzej srednicy: liczba błędów 3\n" "GESUT")
expect_in("${out}" "Razem błędów: 6;" "GESUT")
expect_in("${out}" "Topologia " "GESUT")

execute_process(COMMAND "${KALVIRON}" validate "${SAMPLES_DIR}/dane-EGiB.gml" --comprehensive ${settings}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "EGiB: exit ${rc}\n${out}\n${err}")
endif()
expect_in("${out}" "Walidacja XSD: poprawny\n" "EGiB")
expect_in("${out}" "Kontrola egib_k1 (EGB_Budynek): Budynek wielokondygnacyjny: liczba błędów 6\n" "EGiB")
expect_in("${out}" "Kontrola egib_k2 (EGB_PunktGraniczny): Punkt graniczny bez oznaczenia w materiale zrodlowym: liczba błędów 1\n" "EGiB")
expect_in("${out}" "Razem błędów: 8;" "EGiB")

execute_process(COMMAND "${KALVIRON}" validate "${SAMPLES_DIR}/dane-BDOT500.gml" --comprehensive ${settings} --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "BDOT500: exit ${rc}\n${out}\n${err}")
endif()
string(JSON type GET "${out}" gml_type)
string(JSON valid GET "${out}" xsd_valid)
string(JSON total GET "${out}" total_errors)
string(JSON fences LENGTH "${out}" control_results 1 errors)
string(JSON checks LENGTH "${out}" topology_results)
if(NOT type STREQUAL "BDOT500" OR NOT valid STREQUAL "ON" OR NOT total EQUAL 43 OR NOT fences EQUAL 10 OR checks LESS 1)
    message(FATAL_ERROR "BDOT500 json: ${type} ${valid} ${total} ${fences} ${checks}\n${out}")
endif()

# The status map in JSON: every object of the EGiB sample once, in document
# order (the text counts nowy 340, usuniety 2, zmodyfikowany 36).  CMake reads
# an object's members in name order, so the order is read from the text.
execute_process(COMMAND "${KALVIRON}" validate "${SAMPLES_DIR}/dane-EGiB.gml" --comprehensive ${settings} --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "EGiB json: exit ${rc}\n${out}\n${err}")
endif()
string(JSON objects LENGTH "${out}" object_status_map)
if(NOT objects EQUAL 378)
    message(FATAL_ERROR "EGiB json status map: ${objects} objects")
endif()
expect_in("${out}" "\"object_status_map\": {\n    \"PL.PZGiK.1004.EGiB_04022323-1610-8636-2530-321713075445_2024-11-14T11-31-36\": \"zmodyfikowany\",\n    \"PL.PZGiK.1004.EGiB_04022323-1610-8636-2530-321713075445_2022-04-29T12-51-50\": \"zmodyfikowany\",\n" "EGiB json status map")
expect_in("${out}" "\"PL.PZGiK.1004.EGiB_37125654-6046-5060-0202-035741085267_2022-05-04T11-03-06s\": \"nowy\"\n  },\n  \"total_errors\": 8," "EGiB json status map")

# A file of two registers: the EGiB sample's features, then the GESUT
# sample's, under the GESUT sample's root.  Each register's schema checks its
# own features: the GESUT sample's two defects, on the lines they now have.
file(READ "${SAMPLES_DIR}/dane-EGiB.gml" egib)
file(READ "${SAMPLES_DIR}/dane-GESUT.gml" gesut)
function(members_of text out)
    string(FIND "${text}" "<gml:featureMember>" first)
    string(FIND "${text}" "</gml:featureMember>" last REVERSE)
    math(EXPR length "${last} + 20 - ${first}")
    string(SUBSTRING "${text}" ${first} ${length} members)
    set(${out} "${members}" PARENT_SCOPE)
endfunction()
members_of("${egib}" egib_members)
members_of("${gesut}" gesut_members)
string(FIND "${gesut}" "<gml:FeatureCollection" root_at)
string(SUBSTRING "${gesut}" ${root_at} -1 from_root)
string(FIND "${from_root}" ">" root_end)
math(EXPR head_length "${root_at} + ${root_end} + 1")
string(SUBSTRING "${gesut}" 0 ${head_length} head)
set(mixed "${head}\n${egib_members}\n${gesut_members}\n</gml:FeatureCollection>\n")
file(WRITE "${WORK_DIR}/dwa_rejestry.gml" "${mixed}")
function(line_of text needle out)
    string(FIND "${text}" "${needle}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX REPLACE "[^\n]" "" newlines "${before}")
    string(LENGTH "${newlines}" count)
    math(EXPR line "${count} + 1")
    set(${out} ${line} PARENT_SCOPE)
endfunction()
line_of("${mixed}" "<ges:zrodlo></ges:zrodlo>" zrodlo_line)
line_of("${mixed}" "<ges:status></ges:status>" status_line)
execute_process(COMMAND "${KALVIRON}" validate "${WORK_DIR}/dwa_rejestry.gml" --comprehensive ${settings}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "two registers: exit ${rc}\n${out}\n${err}")
endif()
expect_in("${out}" "Typ GML: EGIB+GESUT\n" "two registers")
expect_in("${out}" "Walidacja XSD: niepoprawny\nBłędy XSD i przebiegu (2):\n  [Linia ${zrodlo_line}] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}zrodlo'" "two registers")
expect_in("${out}" "\n  [Linia ${status_line}] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}status'" "two registers")
execute_process(COMMAND "${KALVIRON}" validate "${WORK_DIR}/dwa_rejestry.gml" --type EGIB ${settings}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect_in("${out}" "Walidacja XSD: poprawny\n" "two registers, EGIB")

# A file that declares a document type is refused as the reader refuses it: a
# parse failure of the validation, exit 1.
string(FIND "${egib}" "\n" first_line_end)
string(SUBSTRING "${egib}" 0 ${first_line_end} declaration)
string(SUBSTRING "${egib}" ${first_line_end} -1 rest)
string(REPLACE "<egb:oznWMaterialeZrodlowym>124<" "<egb:oznWMaterialeZrodlowym>&ozn;<" rest "${rest}")
file(WRITE "${WORK_DIR}/doctype.gml" "${declaration}\n<!DOCTYPE gml:FeatureCollection [<!ENTITY ozn \"124\">]>${rest}")
foreach(road "" "--comprehensive")
    execute_process(COMMAND "${KALVIRON}" validate "${WORK_DIR}/doctype.gml" ${road} ${settings}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 1)
        message(FATAL_ERROR "DOCTYPE ${road}: exit ${rc}\n${out}\n${err}")
    endif()
    expect_in("${out}" "Błędy XSD i przebiegu (1):\n  Blad parsowania GML: " "DOCTYPE ${road}")
endforeach()

# The single-file road with the schema check off and a chosen template.
execute_process(COMMAND "${KALVIRON}" validate "${SAMPLES_DIR}/dane-EGiB.gml" --no-xsd
                        --template "${SOURCE_DIR}/examples/validation/EGIB_1.0.json" ${settings}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect_in("${out}" "Szablon: EGIB 1.0 (EGIB_1.0.json; wybor uzytkownika)\n" "EGiB --template")
expect_in("${out}" "Walidacja XSD: nie wykonano\n" "EGiB --template")

# A register without template is never a clean pass.
file(MAKE_DIRECTORY "${WORK_DIR}/brak")
execute_process(COMMAND "${KALVIRON}" validate "${SAMPLES_DIR}/dane-EGiB.gml" --no-xsd --templates "${WORK_DIR}/brak"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "no template: exit ${rc}\n${out}\n${err}")
endif()
expect_in("${out}" "Brak szablonu kontroli dla: EGIB\n" "no template")

# Bad input: a file of no register, a broken template, a bad option.
file(WRITE "${WORK_DIR}/inny.gml" "<a xmlns='urn:inne'><b/></a>")
execute_process(COMMAND "${KALVIRON}" validate "${WORK_DIR}/inny.gml" --no-xsd OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "no register: exit ${rc}\n${out}")
endif()
expect_in("${out}" "Nie rozpoznano typu GML (BDOT500/GESUT/EGIB)" "no register")
file(WRITE "${WORK_DIR}/zly.json" "{\"version\": 1")
execute_process(COMMAND "${KALVIRON}" validate "${SAMPLES_DIR}/dane-EGiB.gml" --no-xsd --template "${WORK_DIR}/zly.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "broken template: exit ${rc}\n${out}\n${err}")
endif()
expect_in("${err}" "kalviron validate: Niepoprawny szablon kontroli ${WORK_DIR}/zly.json: to nie jest poprawny dokument JSON" "broken template")
execute_process(COMMAND "${KALVIRON}" validate "${WORK_DIR}/inny.gml" --base x.gml ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "--base without --comprehensive: exit ${rc}\n${err}")
endif()

# A file whose trees would not fit in the memory at hand is refused before it
# is parsed, told apart from the findings by its text and exit 2.  The file
# is sparse: twice the size the run could hold, it takes no disk.
if(EXISTS /proc/meminfo)
    file(STRINGS /proc/meminfo available REGEX "^MemAvailable:")
    string(REGEX REPLACE "^MemAvailable: *([0-9]+) kB$" "\\1" available_kib "${available}")
    math(EXPR sparse_mib "${available_kib} / 1024 / 4 + 1")
    math(EXPR sparse_bytes "${sparse_mib} * 1048576")
    set(sparse "${WORK_DIR}/ogromny.gml")
    file(REMOVE "${sparse}")
    execute_process(COMMAND truncate -s ${sparse_bytes} "${sparse}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "truncate -s ${sparse_bytes}: exit ${rc}")
    endif()
    foreach(base "" "${SAMPLES_DIR}/dane-EGiB.gml")
        set(base_args)
        if(base)
            set(base_args --base "${base}")
        endif()
        execute_process(COMMAND "${KALVIRON}" validate "${sparse}" --comprehensive ${base_args} ${settings}
                        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
        if(NOT rc EQUAL 2 OR NOT out STREQUAL "")
            message(FATAL_ERROR "too large (${base}): exit ${rc}\n${out}\n${err}")
        endif()
        expect_in("${err}" "kalviron validate: Plik GML ${sparse} jest zbyt duży na walidację kompleksową w dostępnej pamięci: ma ${sparse_mib} MiB" "too large")
        expect_in("${err}" " MiB; pliku nie sprawdzono\n" "too large")
        string(FIND "${err}" "Blad parsowania" parsed)
        if(NOT parsed EQUAL -1)
            message(FATAL_ERROR "too large: parsed\n${err}")
        endif()
    endforeach()
    expect_in("${err}" "MiB (z plikiem bazowym " "too large with a base file")
    file(SIZE "${sparse}" size_after)
    if(NOT size_after EQUAL sparse_bytes)
        message(FATAL_ERROR "too large: the file changed (${size_after})")
    endif()
    file(REMOVE "${sparse}")
endif()
