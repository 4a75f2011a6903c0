# kalviron entities on a copy of the EGiB sample whose building ID-120 has a
# second surface: the building's own entity is as in the sample and one
# member entity after it, linked to it, draws the second surface; the
# entity file read back by kalviron changes has no change; kalviron
# export-diff of it writes nothing, and with a vertex of the building moved
# it still refuses the edited object of several surfaces; a vertex of the
# member moved, or the member marked deleted, is refused in the same way (the edit
# would otherwise go out as the source holds the surface, unseen).
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P multipart_egib_command.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/out")
set(schemas --xsd-dir "${SCHEMAS_DIR}/registers" --catalog "${SCHEMAS_DIR}/ogc/catalog.xml")
set(building_id "64635332-5344-0314-5852-171506056203")

function(run_kalviron out_var rc_var)
    execute_process(COMMAND "${KALVIRON}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    set(${out_var} "${out}" PARENT_SCOPE)
    set(${rc_var} "${rc}" PARENT_SCOPE)
    if(NOT rc EQUAL 0)
        message(STATUS "kalviron ${ARGV2}: ${err}")
    endif()
endfunction()

function(expect_equal what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        message(FATAL_ERROR "${what}: ${actual}, expected ${expected}")
    endif()
endfunction()

# The copy: a second surface member after the first one of ID-120.
file(READ "${SAMPLES_DIR}/dane-EGiB.gml" text)
string(FIND "${text}" "gml:id=\"ID-120\"" building)
string(SUBSTRING "${text}" ${building} -1 rest)
string(FIND "${rest}" "</gml:surfaceMember>" member_end)
math(EXPR cut "${building} + ${member_end} + 20")
string(SUBSTRING "${text}" 0 ${cut} head)
string(SUBSTRING "${text}" ${cut} -1 tail)
set(source "${WORK_DIR}/two-part.gml")
file(WRITE "${source}" "${head}<gml:surfaceMember><gml:Polygon gml:id=\"ID-120-B\" srsName=\"urn:ogc:def:crs:EPSG::2179\" "
     "srsDimension=\"2\"><gml:exterior><gml:LinearRing><gml:posList srsDimension=\"2\">5724150 8430770 5724150 "
     "8430775 5724145 8430775 5724145 8430770 5724150 8430770</gml:posList></gml:LinearRing></gml:exterior>"
     "</gml:Polygon></gml:surfaceMember>${tail}")

run_kalviron(out rc entities "${SAMPLES_DIR}/dane-EGiB.gml" --out "${WORK_DIR}/sample.json")
expect_equal("entities of the sample: exit code" "${rc}" 0)
run_kalviron(out rc entities "${source}" --out "${WORK_DIR}/two-part.json")
expect_equal("entities of the copy: exit code" "${rc}" 0)
file(READ "${WORK_DIR}/sample.json" sample_json)
file(READ "${WORK_DIR}/two-part.json" json)
string(JSON sample_count LENGTH "${sample_json}" entities)
string(JSON count LENGTH "${json}" entities)
math(EXPR expected "${sample_count} + 1")
expect_equal("entities of the copy: count" "${count}" "${expected}")

# The building's own entity, as in the sample, then its member.
math(EXPR last "${sample_count} - 1")
set(main "")
foreach(i RANGE ${last})
    string(JSON local GET "${sample_json}" entities ${i} gml_local_id)
    string(JSON decoration GET "${sample_json}" entities ${i} is_decoration)
    if(local STREQUAL building_id AND NOT decoration)
        set(main ${i})
        break()
    endif()
endforeach()
if(main STREQUAL "")
    message(FATAL_ERROR "no entity of the building in the sample's entity file")
endif()
string(JSON sample_main GET "${sample_json}" entities ${main})
string(JSON copy_main GET "${json}" entities ${main})
string(JSON sample_points GET "${sample_main}" points)
string(JSON copy_points GET "${copy_main}" points)
expect_equal("the building's own geometry" "${copy_points}" "${sample_points}")
math(EXPR member_at "${main} + 1")
string(JSON member GET "${json}" entities ${member_at})
string(JSON role GET "${member}" technical_role)
expect_equal("the entity after the building" "${role}" "gml_multisurface_member")
string(JSON link GET "${member}" decoration_of)
expect_equal("the member's link" "${link}" "${main}")
string(JSON decoration GET "${member}" is_decoration)
expect_equal("the member is a decoration" "${decoration}" "ON")
string(JSON corner GET "${member}" points 0)
string(REGEX REPLACE "[ \n]" "" corner "${corner}")
expect_equal("the member's first vertex" "${corner}" "[8430770.0,5724150.0]")
string(JSON code GET "${member}" gml_code)
expect_equal("the member's code" "${code}" "EGBU")
string(FIND "${json}" "gml_multisurface_member" first_member)
string(FIND "${json}" "gml_multisurface_member" last_member REVERSE)
expect_equal("one member in the file" "${first_member}" "${last_member}")

run_kalviron(out rc changes "${WORK_DIR}/two-part.json")
expect_equal("changes: exit code" "${rc}" 0)
if(NOT out MATCHES "Encje: ${count}, ze zmianami: 0")
    message(FATAL_ERROR "changes of the copy's entities:\n${out}")
endif()

# Nothing changed: no file.
run_kalviron(out rc export-diff "${WORK_DIR}/two-part.json" "${source}" "${WORK_DIR}/out" wynik --registers EGIB
             ${schemas} --json)
expect_equal("unchanged: exit code" "${rc}" 0)
string(JSON no_changes GET "${out}" wynik no_changes)
expect_equal("unchanged: no_changes" "${no_changes}" ON)
file(GLOB written "${WORK_DIR}/out/*")
expect_equal("unchanged: files" "${written}" "")

# A vertex of the building's own entity moved: the export stops and names the object.
string(JSON x GET "${json}" entities ${main} points 1 0)
string(REGEX REPLACE "\\.[0-9]*$" "" whole "${x}")
math(EXPR moved_whole "${whole} + 1")
string(JSON json SET "${json}" entities ${main} points 1 0 "${moved_whole}.0")
string(JSON json SET "${json}" entities ${main} gml_status "\"modified\"")
file(WRITE "${WORK_DIR}/moved.json" "${json}")
run_kalviron(out rc export-diff "${WORK_DIR}/moved.json" "${source}" "${WORK_DIR}/out" wynik --registers EGIB
             ${schemas} --json)
expect_equal("moved: exit code" "${rc}" 1)
string(JSON errors GET "${out}" wynik bledy)
if(NOT errors MATCHES "EGB_Budynek \\([^)]*${building_id}[^)]*\\) ma zrodlowa geometrie wieloczesciowa")
    message(FATAL_ERROR "moved: no refusal of the edited building:\n${out}")
endif()
file(GLOB written "${WORK_DIR}/out/*")
expect_equal("moved: files" "${written}" "")

# A vertex of the member moved, or the member marked deleted: the same refusal,
# naming the object and its edited part, and no file.
file(READ "${WORK_DIR}/two-part.json" json)
string(JSON y GET "${json}" entities ${member_at} points 1 1)
string(REGEX REPLACE "\\.[0-9]*$" "" whole "${y}")
math(EXPR moved_whole "${whole} - 1")
string(JSON member_moved SET "${json}" entities ${member_at} points 1 1 "${moved_whole}.0")
# A member the editor marks deleted (a drawing without any member at all is
# one imported before members were drawn: it is named in a warning instead).
string(JSON member_deleted SET "${json}" entities ${member_at} gml_status "\"deleted\"")
foreach(edit moved deleted)
    if(edit STREQUAL "moved")
        set(expected_part "czesc 2 zmieniona w rysunku")
    else()
        set(expected_part "czesc 2 usunieta z rysunku")
    endif()
    file(WRITE "${WORK_DIR}/member-${edit}.json" "${member_${edit}}")
    file(WRITE "${WORK_DIR}/out/wynik-EGiB.gml" "stary EGiB")
    run_kalviron(out rc export-diff "${WORK_DIR}/member-${edit}.json" "${source}" "${WORK_DIR}/out" wynik
                 --registers EGIB ${schemas} --json)
    expect_equal("member ${edit}: exit code" "${rc}" 1)
    string(JSON errors GET "${out}" wynik bledy)
    if(NOT errors MATCHES "EGB_Budynek \\([^)]*${building_id}[^)]*\\) ma zrodlowa geometrie wieloczesciowa.*\\(${expected_part}\\)")
        message(FATAL_ERROR "member ${edit}: no refusal of the edited building:\n${out}")
    endif()
    file(GLOB written RELATIVE "${WORK_DIR}/out" "${WORK_DIR}/out/*")
    expect_equal("member ${edit}: files" "${written}" "wynik-EGiB.gml")
    file(READ "${WORK_DIR}/out/wynik-EGiB.gml" kept)
    expect_equal("member ${edit}: the file the user had" "${kept}" "stary EGiB")
    file(REMOVE "${WORK_DIR}/out/wynik-EGiB.gml")
endforeach()
