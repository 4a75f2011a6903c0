# kalviron landuse-refresh: on a project seeded by project init from the EGiB
# sample (base and new state alike) every recalculated parcel's land-use rows
# add up to its register area; the parcel whose contours overlap stays as it
# was, with its console line on standard error; an answer for the area
# question takes the geometric area only for the parcels listed; the database
# is only read; bad arguments exit 2 and bad input 1.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P landuse_refresh_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(sample "${SAMPLES_DIR}/dane-EGiB.gml")
set(db "${WORK_DIR}/projekt.sqlite")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")

# The number of parcels of a result carrying `key`.
function(count_with out_var json key)
    string(JSON length LENGTH "${json}")
    math(EXPR last "${length} - 1")
    set(count 0)
    foreach(i RANGE ${last})
        string(JSON value ERROR_VARIABLE missing GET "${json}" ${i} ${key})
        if(NOT missing)
            math(EXPR count "${count} + 1")
        endif()
    endforeach()
    set(${out_var} ${count} PARENT_SCOPE)
endfunction()

run_kalviron(out err rc project init "${db}" --gml "${sample}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "project init failed (${rc}):\n${err}")
endif()
string(STRIP "${out}" id)
file(SHA256 "${db}" db_before)

run_kalviron(out err rc landuse-refresh --project "${db}" --id "${id}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "landuse-refresh failed (${rc}):\n${err}")
endif()
string(JSON length LENGTH "${out}")
if(NOT length EQUAL 29)
    message(FATAL_ERROR "landuse-refresh: ${length} parcels, not 29")
endif()
count_with(recalculated "${out}" _klasouzytki_z_przeciecia)
count_with(from_geometry "${out}" _pow_z_geometrii)
if(NOT recalculated EQUAL 27 OR NOT from_geometry EQUAL 0)
    message(FATAL_ERROR "landuse-refresh: ${recalculated} recalculated, ${from_geometry} from geometry")
endif()
if(NOT err MATCHES "Pomijam przeliczenie klasouzytkow dla 1060/1: kontury pokrywaja 119.7% powierzchni dzialki"
   OR NOT err MATCHES "Przeliczono klasouzytki z konturow dla 27 dzialek")
    message(FATAL_ERROR "landuse-refresh console lines:\n${err}")
endif()
# Each recalculated parcel: its rows add up to its register area, in units of 0.0001 ha.
math(EXPR last "${length} - 1")
foreach(i RANGE ${last})
    string(JSON flag ERROR_VARIABLE missing GET "${out}" ${i} _klasouzytki_z_przeciecia)
    if(missing)
        continue()
    endif()
    string(JSON nr GET "${out}" ${i} nr)
    string(JSON pow GET "${out}" ${i} pow)
    string(JSON rows LENGTH "${out}" ${i} klasouzytki)
    math(EXPR last_row "${rows} - 1")
    set(units 0)
    foreach(r RANGE ${last_row})
        string(JSON area GET "${out}" ${i} klasouzytki ${r} area)
        string(REPLACE "." "" digits "${area}")
        math(EXPR units "${units} + ${digits}")
    endforeach()
    # The register areas of the sample have at most four decimals.
    string(REGEX MATCH "^([0-9]+)\\.?([0-9]*)$" matched "${pow}")
    set(fraction "${CMAKE_MATCH_2}0000")
    string(SUBSTRING "${fraction}" 0 4 fraction)
    math(EXPR target "${CMAKE_MATCH_1} * 10000 + 1${fraction} - 10000")
    if(NOT units EQUAL target)
        message(FATAL_ERROR "landuse-refresh: rows of ${nr} add up to ${units}, not ${target} (pow ${pow})")
    endif()
endforeach()
string(JSON rows GET "${out}" 0 klasouzytki)
string(REGEX REPLACE "[ \n]" "" rows "${rows}")
# (CMake gives the members back in the order of their names.)
if(NOT rows STREQUAL [=[[{"area":"0.1176","ofu":"Br","ozk":"V","ozu":"R","powierzchnia":"0.1176"},{"area":"0.1244","ofu":"R","ozk":"V","ozu":"R","powierzchnia":"0.1244"}]]=])
    message(FATAL_ERROR "landuse-refresh: rows of 809/1: ${rows}")
endif()

# Answering "geometria": every parcel asked takes its geometric area; --ask
# limits the question to the parcels listed.
run_kalviron(all err rc landuse-refresh --project "${db}" --answer geometria)
count_with(answered "${all}" _pow_z_geometrii)
if(NOT rc EQUAL 0 OR answered EQUAL 0)
    message(FATAL_ERROR "landuse-refresh --answer geometria (${rc}): ${answered} from geometry\n${err}")
endif()
set(asked "")
foreach(i RANGE ${last})
    string(JSON flag ERROR_VARIABLE missing GET "${all}" ${i} _pow_z_geometrii)
    if(NOT missing)
        string(JSON asked GET "${all}" ${i} nr)
        break()
    endif()
endforeach()
run_kalviron(out err rc landuse-refresh --project "${db}" --answer geometria --ask " ${asked} ,999")
count_with(answered "${out}" _pow_z_geometrii)
if(NOT rc EQUAL 0 OR NOT answered EQUAL 1 OR NOT err MATCHES "Dzialka ${asked}: powierzchnia stanu nowego z geometrii")
    message(FATAL_ERROR "landuse-refresh --ask ${asked} (${rc}): ${answered} from geometry\n${err}")
endif()

file(SHA256 "${db}" db_after)
if(NOT db_before STREQUAL db_after)
    message(FATAL_ERROR "landuse-refresh changed the database")
endif()

foreach(case "2;--answer;tak;--answer przyjmuje"
             "2;--id;x;--id musi być liczbą"
             "2;--gml;po --gml podaj wartość"
             "1;--id;99;nie ma projektu o id 99"
             "1;--gml;${WORK_DIR}/brak.gml;nie ma pliku GML stanu nowego")
    list(POP_FRONT case expected_rc)
    list(POP_BACK case expected_err)
    run_kalviron(out err rc landuse-refresh --project "${db}" ${case})
    if(NOT rc EQUAL expected_rc OR NOT err MATCHES "${expected_err}" OR NOT out STREQUAL "")
        message(FATAL_ERROR "landuse-refresh ${case}: ${rc}\n${out}${err}")
    endif()
endforeach()
# A new-state file that cannot be read whole, or that holds no land-use
# contour, is refused by name: no rows from the base contours in its stead.
file(READ "${sample}" sample_text)
string(LENGTH "${sample_text}" sample_length)
math(EXPR half "${sample_length} / 2")
string(SUBSTRING "${sample_text}" 0 ${half} truncated)
file(WRITE "${WORK_DIR}/obciety.gml" "${truncated}")
file(WRITE "${WORK_DIR}/pusty.gml" "")
file(WRITE "${WORK_DIR}/tekst.gml" "to nie jest GML")
file(WRITE "${WORK_DIR}/bdot500.gml"
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
     "xmlns:ot=\"urn:bdot500\" gml:id=\"FC\"><gml:featureMember><ot:OT_Budowla gml:id=\"B1\"/></gml:featureMember>"
     "</gml:FeatureCollection>")
foreach(case "obciety.gml;nie odczytano w całości pliku GML stanu nowego [^\n]*obciety.gml \\("
             "pusty.gml;nie odczytano w całości pliku GML stanu nowego [^\n]*pusty.gml \\("
             "tekst.gml;nie odczytano w całości pliku GML stanu nowego [^\n]*tekst.gml \\("
             "bdot500.gml;plik GML stanu nowego [^\n]*bdot500.gml nie zawiera konturów użytków gruntowych")
    list(GET case 0 name)
    list(GET case 1 expected_err)
    run_kalviron(out err rc landuse-refresh --project "${db}" --gml "${WORK_DIR}/${name}")
    if(NOT rc EQUAL 1 OR NOT err MATCHES "${expected_err}" OR NOT out STREQUAL "")
        message(FATAL_ERROR "landuse-refresh --gml ${name}: ${rc}\n${out}${err}")
    endif()
endforeach()
run_kalviron(out err rc landuse-refresh --project "${db}" --gml "${sample}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "landuse-refresh --gml of the sample failed (${rc}):\n${err}")
endif()

run_kalviron(out err rc landuse-refresh --id 1)
if(NOT rc EQUAL 2 OR NOT err MATCHES "podaj bazę projektu")
    message(FATAL_ERROR "landuse-refresh without --project: ${rc}\n${err}")
endif()
run_kalviron(out err rc landuse-refresh --project "${WORK_DIR}/brak.sqlite")
if(NOT rc EQUAL 1 OR NOT err MATCHES "nie ma pliku bazy projektu" OR EXISTS "${WORK_DIR}/brak.sqlite")
    message(FATAL_ERROR "landuse-refresh of a missing database: ${rc}\n${err}")
endif()
