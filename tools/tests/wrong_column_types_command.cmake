# Every document and planner command on a project whose stored columns hold
# values of the wrong kind (an object where a list is kept, a number, a text
# cut short) or a date the register does not write: a command that cannot go
# on says so in Polish, and the first line of its message names the column.
# No text of the runtime ("expected dict, got int", "list index out of
# range", "... object has no attribute ...") stands in that line.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DWORK_DIR=... -P wrong_column_types_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")
find_program(PYTHON3 python3 REQUIRED)

set(gml "${SAMPLES_DIR}/dane-EGiB.gml")
set(seeded "${WORK_DIR}/seeded.sqlite")
run_kalviron(out err rc project init "${seeded}" --gml "${gml}" --przed-podzialem "${gml}" --subject "809/1, 811"
             --set "numer_zgloszenia=GK.1" --folder "${WORK_DIR}/operat")
expect_equal("project init: ${err}" "${rc}" "0")
# Field points of both lists, and the ids of two parcels.
execute_process(COMMAND "${PYTHON3}" -c [=[
import json, sqlite3, sys
c = sqlite3.connect(sys.argv[1])
points = json.dumps([{"id": "1", "x": 5724000.1, "y": 8500000.2, "kod": "A"}])
c.execute("update projekty set txt_wspolrzedne_terenowe_json = ?, txt_wspolrzedne_json = ?", (points, points))
c.commit()
print(",".join(str(r[0]) for r in c.execute("select id from dzialki where numer_dzialki in ('809/1', '811') order by id")))
]=] "${seeded}" OUTPUT_VARIABLE ids RESULT_VARIABLE rc)
expect_equal("seeding the field points" "${rc}" "0")
string(STRIP "${ids}" ids)
string(REPLACE "," ";" id_list "${ids}")
list(GET id_list 0 first_id)

file(WRITE "${WORK_DIR}/spec.json" "{\"typ\": \"nowy\", \"idx\": 0}")
file(WRITE "${WORK_DIR}/report.json" [=[{"typ_pomiaru": "osnowa", "nr_punktu_osnowy": "1203", "pliki_bazy": [],
 "opis_prac": "Pomiar", "data_pomiaru": "05.03.2026", "data_zakonczenia": "2026-03-09", "inne_osoby": "",
 "bez_zmian": true, "mdcp_granice_zgodne": true}]=])
run_kalviron(out err rc entities "${gml}" --out "${WORK_DIR}/entities.json")
expect_equal("entities: ${err}" "${rc}" "0")

# The commands, each its arguments separated by "|"; the project is added to them.
set(commands
    "document|okladka"
    "document|spis-tresci"
    "document|wzde-dzialki|--dzialki|${first_id}"
    "document|wzde-budynek|--spec|${WORK_DIR}/spec.json"
    "document|wykaz-szczegolow"
    "document|wzde-punkty|--dzialki|${first_id}|--mimo-brakow"
    "document|wzde-punkty-multi|--dzialki|${ids}|--mimo-brakow"
    "document|sprawozdanie|--data|${WORK_DIR}/report.json"
    "point-mapping|--dzialki|${ids}"
    "landuse-refresh"
    "plan")

# run_on(RC MESSAGE DB TAG COMMAND): runs COMMAND on the project DB; MESSAGE
# is the first line of standard error that is no console line of a module
# ("[TAG] ...", an indented detail, a trace or a stage of the host).
function(run_on rc_var message_var db tag command)
    string(REPLACE "|" ";" line_args "${command}")
    list(GET line_args 0 verb)
    if(verb STREQUAL "plan")
        list(APPEND line_args "${WORK_DIR}/entities.json" --project "${db}" --base "${gml}")
    elseif(command MATCHES "wzde-punkty-multi")
        list(APPEND line_args --project "${db}" --id 1 --out-dir "${WORK_DIR}/out-${tag}")
    elseif(verb STREQUAL "document")
        list(APPEND line_args --project "${db}" --id 1 --out "${WORK_DIR}/out-${tag}.docx")
    else()
        list(APPEND line_args --project "${db}" --id 1)
    endif()
    run_kalviron(out err rc ${line_args})
    string(REPLACE ";" "," err_flat "${err}")
    string(REPLACE "\n" ";" lines "${err_flat}")
    # The message comes after the console lines, which are flushed first:
    # its first line is the one after the last console line.
    set(message "")
    set(taken FALSE)
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        endif()
        if(line MATCHES "^(\\[|[ -]|Traceback|[A-Za-z ]*:? *$)" OR line MATCHES "^kalviron: [^:]*(\\.\\.\\.|: [0-9.]+ s)$")
            set(taken FALSE)
            continue()
        endif()
        if(NOT taken)
            set(message "${line}")
            set(taken TRUE)
        endif()
    endforeach()
    set(${rc_var} "${rc}" PARENT_SCOPE)
    set(${message_var} "${message}" PARENT_SCOPE)
    set(last_err "${err}" PARENT_SCOPE)
endfunction()

# What each command says on the seeded project: a refusal it gives there
# (the planner's open questions) is none of the columns'.
set(i 0)
foreach(command IN LISTS commands)
    run_on(rc message "${seeded}" seeded "${command}")
    set(baseline_${i} "${rc}|${message}")
    math(EXPR i "${i} + 1")
endforeach()

# Each variant: the columns it writes (table.column=value, one a line).
set(variant_objects [=[
projekty.gml_stan_nowy_data={"nr": "809/1"}
projekty.gml_przed_podzialem_data={"nr": "809/1"}
projekty.gml_cache_json={"nr": "809/1"}
projekty.mapowanie_dzialek_json=["809/1"]
projekty.txt_wspolrzedne_json={"x": 1}
projekty.txt_wspolrzedne_terenowe_json={"x": 1}
dzialki.punkty_graniczne_json={"a": 1}
]=])
set(variant_numbers [=[
projekty.gml_stan_nowy_data=[7]
projekty.gml_przed_podzialem_data=5
projekty.mapowanie_dzialek_json=5
projekty.txt_wspolrzedne_json=[5]
projekty.txt_wspolrzedne_terenowe_json=5
dzialki.punkty_graniczne_json=[7]
]=])
set(variant_cut [=[
projekty.gml_stan_nowy_data=[{"nr": "809/1", "_points": [{"x": 1
projekty.gml_przed_podzialem_data=[{"nr": "809/1",
projekty.txt_wspolrzedne_terenowe_json=[{"id": "1", "x":
dzialki.punkty_graniczne_json=[{"x": 5724000.1, "y":
]=])
set(variant_dates [=[
projekty.zgl_data=10 lutego 2026
projekty.data_pomiaru=20.02.2026r
]=])

foreach(variant objects numbers cut dates)
    set(db "${WORK_DIR}/${variant}.sqlite")
    file(COPY_FILE "${seeded}" "${db}")
    file(WRITE "${WORK_DIR}/${variant}.txt" "${variant_${variant}}")
    execute_process(COMMAND "${PYTHON3}" -c [=[
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
for line in open(sys.argv[2], encoding="utf-8").read().splitlines():
    if line:
        target, value = line.split("=", 1)
        table, column = target.split(".")
        c.execute("update %s set %s = ?" % (table, column), (value,))
c.commit()
]=] "${db}" "${WORK_DIR}/${variant}.txt" RESULT_VARIABLE rc ERROR_VARIABLE err)
    expect_equal("writing the ${variant} columns: ${err}" "${rc}" "0")
    # The columns named by this variant.
    string(REGEX MATCHALL "[a-z_]+\\.[a-z_]+=" targets "${variant_${variant}}")
    set(columns "")
    foreach(target IN LISTS targets)
        string(REGEX REPLACE "^[a-z_]+\\.([a-z_]+)=$" "\\1" column "${target}")
        list(APPEND columns "${column}")
    endforeach()
    set(failed 0)
    set(i 0)
    foreach(command IN LISTS commands)
        string(REPLACE "|" " " shown "${command}")
        run_on(rc message "${db}" "${variant}" "${command}")
        set(seen "${baseline_${i}}")
        math(EXPR i "${i} + 1")
        if(rc EQUAL 0 OR "${rc}|${message}" STREQUAL "${seen}")
            continue()
        endif()
        math(EXPR failed "${failed} + 1")
        set(named FALSE)
        foreach(column IN LISTS columns)
            string(FIND "${message}" "${column}" at)
            if(NOT at EQUAL -1)
                set(named TRUE)
            endif()
        endforeach()
        if(NOT named OR message MATCHES "expected |got (int|dict|list|str)|has no attribute|index out of range|could not convert")
            message(FATAL_ERROR "${variant}: ${shown} (exit ${rc}) does not name its column in Polish: '${message}'\n${last_err}")
        endif()
    endforeach()
    # Every variant stops at least one command.
    if(failed EQUAL 0)
        message(FATAL_ERROR "${variant}: no command failed")
    endif()
endforeach()
