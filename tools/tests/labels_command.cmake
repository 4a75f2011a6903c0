# kalviron labels: the label lines of the utility sample (every elevation
# line with its value kind), the diagnostics and the hidden-label count;
# with --require-etykieta the elevation points without a source label are
# hidden; --json is one document; a bad scale is refused; a file the reader
# cannot read ends with exit 1.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P labels_command.cmake

set(gml "${SAMPLES_DIR}/dane-GESUT.gml")
execute_process(COMMAND "${KALVIRON}" labels "${gml}" OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc)
string(REGEX MATCHALL "\t[0-9]+\\.[0-9][0-9]\t[^\n]*\t(top|single|bottom|source)\n" heights "${out}")
list(LENGTH heights height_lines)
# Among the diagnostics (after those of the overhead lines) the presentation texts.
if(NOT rc EQUAL 0 OR height_lines LESS 1 OR NOT out MATCHES "last_presentation_diagnostics:\n(  [^\n]*\n)*  PG_"
   OR NOT out MATCHES "hidden_gesut_rzedna_labels: 0\n$")
    message(FATAL_ERROR "labels: exit ${rc}, ${height_lines} elevation lines, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" labels "${gml}" --require-etykieta --json OUTPUT_VARIABLE out ERROR_QUIET
                RESULT_VARIABLE rc)
string(JSON hidden ERROR_VARIABLE json_error GET "${out}" hidden_gesut_rzedna_labels)
string(JSON first_type ERROR_VARIABLE json_error2 GET "${out}" labels 0 entity_type)
if(NOT rc EQUAL 0 OR json_error OR hidden LESS 1)
    message(FATAL_ERROR "labels --json: exit ${rc}, hidden ${hidden} ${json_error}, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" labels "${gml}" --scale 0 OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "skala musi")
    message(FATAL_ERROR "labels --scale 0: exit ${rc}, ${err}")
endif()

file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/broken.gml" "<gml:FeatureCollection")
foreach(json_option IN ITEMS "" "--json")
    execute_process(COMMAND "${KALVIRON}" labels "${WORK_DIR}/broken.gml" ${json_option}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 1 OR NOT out STREQUAL ""
       OR NOT err MATCHES "kalviron labels: Blad importu: [^\n]+\nkalviron labels: odczyt pliku nie powiódł się\n$")
        message(FATAL_ERROR "labels of an unreadable file ${json_option}: exit ${rc}:\n${out}\nerrors:\n${err}")
    endif()
endforeach()
