# kalviron point-mapping on a project seeded by kalviron project init from a
# copy of the EGiB sample (the new state is the same file, so every point of
# the chosen parcels matches): the automatic record and its counts, the run
# with pairs from a file, a previous mapping used and ignored, cancel,
# errors (exit 1, the file at --out kept) and bad arguments (exit 2).
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P point_mapping_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")
find_program(PYTHON3 python3 REQUIRED)

function(expect_contains what text part)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${what}: '${part}' not in '${text}'")
    endif()
endfunction()

# Runs python3 with the script given over the arguments; its output in out_var.
function(python out_var script)
    execute_process(COMMAND "${PYTHON3}" -c "${script}" ${ARGN}
                    OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err)
    expect_equal("python: ${err}" "${rc}" "0")
    string(STRIP "${out}" out)
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

set(gml "${WORK_DIR}/stan.gml")
file(COPY_FILE "${SAMPLES_DIR}/dane-EGiB.gml" "${gml}")
set(db "${WORK_DIR}/projekt.sqlite")
run_kalviron(out err rc project init "${db}" --gml "${gml}" --folder "${WORK_DIR}/operat")
expect_equal("project init: ${err}" "${rc}" "0")

# Two neighbouring parcels and the count of their distinct stored points, by
# my own reading of the rows (coordinate texts, closing repeats dropped).
python(ids "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); print(','.join(str(r[0]) for r in c.execute(\"select id from dzialki where numer_dzialki in ('809/1','809/2') order by id\")))" "${db}")
python(distinct [=[
import json, sqlite3, sys
c = sqlite3.connect(sys.argv[1])
seen = set()
for (text,) in c.execute("select punkty_graniczne_json from dzialki where numer_dzialki in ('809/1','809/2')"):
    for p in json.loads(text):
        seen.add((round(float(p["x"]), 2), round(float(p["y"]), 2)))
print(len(seen))
]=] "${db}")
if(distinct LESS 4)
    message(FATAL_ERROR "too few points in the chosen parcels: ${distinct}")
endif()

# The automatic run: every point matches; the counts of both event lists.
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}")
expect_equal("automatic: ${err}" "${rc}" "0")
expect_equal("automatic counts" "${out}"
             "wydarzenia: match=${distinct} modified=0 deleted=0 new=0 new_podzialowy=0\nwydarzenia_wzde_punktow: match=${distinct} modified=0 deleted=0 new=0 new_podzialowy=0\n")
expect_contains("console on standard error" "${err}"
                "[AUTO-MAPOWANIE] Wynik: ${distinct} match, 0 modified, 0 deleted, 0 new, 0 new_podzialowy")

# --json: the record alone on standard output, equal to the one --out writes.
set(mapping "${WORK_DIR}/mapowanie.json")
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --json --out "${mapping}")
expect_equal("automatic json: ${err}" "${rc}" "0")
file(WRITE "${WORK_DIR}/printed.json" "${out}")
python(keys [=[
import json, sys
printed = json.load(open(sys.argv[1], encoding="utf-8"))
stored = json.load(open(sys.argv[2], encoding="utf-8"))
assert list(printed) == list(stored), (list(printed), list(stored))
for key in printed:
    if key != "data_mapowania":
        assert printed[key] == stored[key], key
assert printed["tryb_automatyczny"] is True
assert all(isinstance(k, str) for k in printed["new_point_parcel_nrs"])
print(len(printed), len(printed["unique_base_points"]), printed["lista_id_dzialek"])
]=] "${WORK_DIR}/printed.json" "${mapping}")
string(REPLACE "," ", " listed "${ids}")
expect_equal("record" "${keys}" "17 ${distinct} [${listed}]")

# Pairs from a file: the record keeps them, without the automatic flag.
file(WRITE "${WORK_DIR}/pary.json" [=[[{"typ": "match", "idx_baz": 1, "idx_now": 1}, {"typ": "deleted", "idx_baz": 0}]]=])
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/pary.json" --json)
expect_equal("manual: ${err}" "${rc}" "0")
file(WRITE "${WORK_DIR}/manual.json" "${out}")
python(manual [=[
import json, sys
record = json.load(open(sys.argv[1], encoding="utf-8"))
assert "tryb_automatyczny" not in record
print(len(record), json.dumps(record["wydarzenia"]), record["wydarzenia"] == record["wydarzenia_wzde_punktow"])
]=] "${WORK_DIR}/manual.json")
expect_equal("manual record" "${manual}"
             "16 [{\"typ\": \"match\", \"idx_baz\": 1, \"idx_now\": 1}, {\"typ\": \"deleted\", \"idx_baz\": 0}] True")
expect_contains("manual console" "${err}" "[MAPOWANIE] Finalne wydarzenia z dialogu: 2")

# A previous mapping of the same points is used; one of other parcels is not.
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/pary.json"
             --previous "${mapping}")
expect_equal("previous used: ${err}" "${rc}" "0")
expect_contains("previous used" "${err}" "[MAPOWANIE] Wczytano wstepne mapowanie: ${distinct} wydarzen")
string(REGEX MATCH "^[0-9]+" first_id "${ids}")
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${first_id}" --pairs "${WORK_DIR}/pary.json"
             --previous "${mapping}")
expect_equal("previous ignored: ${err}" "${rc}" "0")
expect_contains("previous ignored" "${err}" "[MAPOWANIE] Wstepne mapowanie niekompatybilne (baz: ${distinct} vs ")

# Cancelled, and a missing project: exit 1 with the message, --out kept.
file(SHA256 "${mapping}" kept)
file(WRITE "${WORK_DIR}/anuluj.json" [=[{"akceptuj": false}]=])
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/anuluj.json"
             --out "${mapping}")
expect_equal("cancel status" "${rc}" "1")
expect_contains("cancel message" "${err}" "Anulowano mapowanie punktów")
expect_equal("cancel output" "${out}" "")
run_kalviron(out err rc point-mapping --project "${db}" --id 999 --dzialki "${ids}" --out "${mapping}")
expect_equal("missing project status" "${rc}" "1")
expect_contains("missing project message" "${err}" "Nie znaleziono projektu o ID 999")
file(SHA256 "${mapping}" after)
expect_equal("--out kept after failures" "${after}" "${kept}")
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids},999999" --out "${mapping}")
expect_equal("unknown parcel status" "${rc}" "1")
expect_contains("unknown parcel message" "${err}" "nie ma działki o ID 999999")
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/brak.json")
expect_equal("unreadable pairs" "${rc}" "1")
expect_contains("unreadable pairs message" "${err}" "Nie odczytano par punktów z ")
# A pairs file with an item that is no event (no "typ" to count it by) is
# refused before the run, and the mapping at --out stays as it was.
foreach(items [=[[{"idx_baz": 0, "idx_now": 0}]]=] [=[[1]]=] [=[{"wydarzenia": [{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"idx_baz": 1}]}]=])
    file(WRITE "${WORK_DIR}/bez_typu.json" "${items}")
    run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/bez_typu.json"
                 --out "${mapping}")
    expect_equal("pairs without typ ${items}: ${err}" "${rc}" "1")
    expect_contains("pairs without typ ${items}" "${err}" " nie jest słownikiem z kluczem \"typ\"")
    expect_equal("pairs without typ ${items} output" "${out}" "")
    string(FIND "${err}" "[MAPOWANIE]" at)
    expect_equal("pairs without typ ${items}: no run" "${at}" "-1")
endforeach()
file(SHA256 "${mapping}" after)
expect_equal("--out kept after a pairs file without typ" "${after}" "${kept}")
# Events over the point lists: each index a whole number within its list,
# each kind an event kind; the first bad event is named, nothing is written.
# The last base and new points (index distinct - 1) are still accepted.
math(EXPR last "${distinct} - 1")
file(WRITE "${WORK_DIR}/ostatnie.json" "[{\"typ\": \"match\", \"idx_baz\": ${last}, \"idx_now\": ${last}}]")
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/ostatnie.json")
expect_equal("last indexes: ${err}" "${rc}" "0")
set(ok [=[{"typ": "match", "idx_baz": 0, "idx_now": 0}]=])
foreach(bad "{\"typ\": \"match\", \"idx_baz\": 1, \"idx_now\": ${distinct}}|\"idx_now\" = ${distinct} wykracza poza listę punktów nowych (${distinct} punktów)"
            "{\"typ\": \"deleted\", \"idx_baz\": ${distinct}}|\"idx_baz\" = ${distinct} wykracza poza listę punktów bazowych"
            "{\"typ\": \"deleted\", \"idx_baz\": -1}|\"idx_baz\" = -1 wykracza poza"
            "{\"typ\": \"match\", \"idx_baz\": 1.0, \"idx_now\": 1}|\"idx_baz\" nie jest liczbą całkowitą (liczba 1.0)"
            "{\"typ\": \"new\", \"idx_now\": \"1\"}|\"idx_now\" nie jest liczbą całkowitą (tekst '1')"
            "{\"typ\": \"new\", \"idx_now\": true}|\"idx_now\" nie jest liczbą całkowitą (wartość logiczna)"
            "{\"typ\": \"new\"}|brak klucza \"idx_now\""
            "{\"typ\": \"new\", \"idx_now\": 1, \"idx_baz\": 99999}|\"idx_baz\" = 99999 wykracza"
            "{\"typ\": \"zmieniony\", \"idx_baz\": 1, \"idx_now\": 1}|nieznany rodzaj 'zmieniony' (dozwolone: match, modified, deleted, new, new_podzialowy)"
            "{\"typ\": 3, \"idx_baz\": 1}|nieznany rodzaj liczba 3"
            "{\"typ\": null, \"idx_baz\": 1}|nieznany rodzaj brak wartości (null)")
    string(FIND "${bad}" "|" bar)
    string(SUBSTRING "${bad}" 0 ${bar} event)
    math(EXPR after_bar "${bar} + 1")
    string(SUBSTRING "${bad}" ${after_bar} -1 why)
    file(WRITE "${WORK_DIR}/zle_pary.json" "[${ok}, ${event}]")
    run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/zle_pary.json"
                 --out "${mapping}")
    expect_equal("bad event ${event}: ${err}" "${rc}" "1")
    expect_contains("bad event ${event}" "${err}"
                    "Niepoprawne pary mapowania punktow: plik par ${WORK_DIR}/zle_pary.json, wydarzenie nr 2 ")
    expect_contains("bad event ${event}" "${err}" ": ${why}")
    expect_equal("bad event ${event} output" "${out}" "")
endforeach()
file(SHA256 "${mapping}" after)
expect_equal("--out kept after bad events" "${after}" "${kept}")

# A record that cannot be written (its folder is missing): exit 1, the
# command named once in the message, nothing on standard output.
set(unwritable "${WORK_DIR}/brak/mapowanie.json")
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --out "${unwritable}")
expect_equal("unwritable status" "${rc}" "1")
expect_contains("unwritable message" "${err}" "kalviron point-mapping: nie można zapisać pliku ${unwritable}")
string(FIND "${err}" "kalviron kalviron" doubled)
expect_equal("command named once: ${err}" "${doubled}" "-1")

# Bad arguments.
foreach(bad "--dzialki;1,x" "--dzialki;1;--source;dxf" "--dzialki;1;--previous;${mapping}" "--dzialki;1;--bogus"
            "--dzialki;;" "--id;abc;--dzialki;1")
    run_kalviron(out err rc point-mapping --project "${db}" ${bad})
    expect_equal("bad arguments ${bad}: ${err}" "${rc}" "2")
endforeach()
run_kalviron(out err rc point-mapping --dzialki 1)
expect_equal("no project" "${rc}" "2")
