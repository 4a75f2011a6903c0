# kalviron rule: one rule by name (bare or as a template's call text), every
# rule with --all, and an unregistered name told with the dispatcher's message
# and a non-zero exit.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P rule_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(gml "${WORK_DIR}/luki.gml")
file(WRITE "${gml}" [=[<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0">
<gml:featureMember><ges:GES_Rzedna gml:id="R1"/></gml:featureMember>
<gml:featureMember><ges:GES_PrzewodWodociagowy gml:id="G1"><ges:geometria><gml:Curve><gml:segments><gml:Arc><gml:posList>0 0 1 1 2 0</gml:posList></gml:Arc></gml:segments></gml:Curve></ges:geometria><ges:rzednaObiektu xlink:href="#R9"/></ges:GES_PrzewodWodociagowy></gml:featureMember>
</gml:FeatureCollection>
]=])

execute_process(COMMAND "${KALVIRON}" rule "${gml}" kontrolaGeometriiGML_luki GES_PrzewodWodociagowy
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "G1\n")
    message(FATAL_ERROR "rule by name: exit ${rc}, output:\n${out}")
endif()

# The name as the templates write it, with parentheses (and blanks), as the
# dispatcher takes it.
foreach(call "kontrolaGeometriiGML_luki()" " kontrolaGeometriiGML_luki ( ) ")
    execute_process(COMMAND "${KALVIRON}" rule "${gml}" "${call}" GES_PrzewodWodociagowy
                    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "G1\n")
        message(FATAL_ERROR "rule '${call}': exit ${rc}, output:\n${out}")
    endif()
endforeach()
execute_process(COMMAND "${KALVIRON}" rule "${gml}" "kontrolaRelacjiGESRzedna()" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "G1\n")
    message(FATAL_ERROR "rule 'kontrolaRelacjiGESRzedna()': exit ${rc}, output:\n${out}")
endif()
execute_process(COMMAND "${KALVIRON}" rule "${gml}" "KontrolaAtrybutuKlasouzytek5()" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out STREQUAL "Nieobslugiwana funkcja: KontrolaAtrybutuKlasouzytek5\n")
    message(FATAL_ERROR "unregistered rule with parentheses: exit ${rc}, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" rule "${gml}" KontrolaAtrybutuKlasouzytek5 OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out STREQUAL "Nieobslugiwana funkcja: KontrolaAtrybutuKlasouzytek5\n")
    message(FATAL_ERROR "unregistered rule: exit ${rc}, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" rule "${gml}" --all GES_PrzewodWodociagowy OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(FIND "${out}" "kontrolaGeometriiGML_luki:\n  G1\nkontrolaGeometriaOtWody:\n" arc_at)
string(FIND "${out}" "kontrolaRelacjiGESRzedna:\n  G1\njednostkaEwidencyjnaFullCoverage:\n" height_at)
string(REGEX MATCHALL "[A-Za-z0-9_]+:\n" headers "${out}")
list(LENGTH headers header_count)
if(NOT rc EQUAL 0 OR arc_at LESS 0 OR height_at LESS 0 OR NOT header_count EQUAL 13)
    message(FATAL_ERROR "rule --all: exit ${rc}, ${header_count} rules, output:\n${out}")
endif()

execute_process(COMMAND "${KALVIRON}" rule "${SAMPLES_DIR}/dane-EGiB.gml" kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "sample parcels: exit ${rc}, output:\n${out}")
endif()
