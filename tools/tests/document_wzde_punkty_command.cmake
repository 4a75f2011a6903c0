# kalviron document wzde-punkty on a project seeded by kalviron project init
# from a copy of the EGiB sample (the new state is the same file): the list of
# one parcel written with its metadata alone on standard output, the pairing
# dialog scripted from a file, cancel and a missing project (exit 1, the file
# at --out kept) and bad arguments (exit 2).
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P document_wzde_punkty_command.cmake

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
run_kalviron(out err rc project init "${db}" --gml "${gml}" --stan-nowy "${gml}" --folder "${WORK_DIR}/operat")
expect_equal("project init: ${err}" "${rc}" "0")
python(id "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); print(c.execute(\"select id from dzialki where numer_dzialki='809/2'\").fetchone()[0])" "${db}")

# Without pairs the dialog's stand-in accepts the automatic matching it
# proposes: the new state is the same file, so every point matches.  The
# metadata alone on standard output, the lines on standard error.
set(docx "${WORK_DIR}/wykaz.docx")
run_kalviron(out err rc document wzde-punkty --project "${db}" --dzialki "${id}" --out "${docx}" --json)
expect_equal("automatic pairs: ${err}" "${rc}" "0")
expect_contains("console on standard error" "${err}" "[DEBUG METADANE] Przygotowane metadane mapowania:")
file(WRITE "${WORK_DIR}/metadane.json" "${out}")
python(proposed [=[
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
events = m["mapowanie_punktow"]
pairs = sorted((e["idx_baz"], e["idx_now"]) for e in events)
print(list(m), {e["typ"] for e in events}, pairs == [(i, i) for i in range(len(m["punkty_bazowe"]) - 1)],
      m["dzialka_numer"], m["zrodlo_danych"])
]=] "${WORK_DIR}/metadane.json")
expect_equal("automatic pairs metadata" "${proposed}"
             "['mapowanie_punktow', 'punkty_bazowe', 'punkty_nowe', 'dzialka_id', 'dzialka_numer', 'zrodlo_danych'] {'match'} True 809/2 gml")

# An empty pairs file pairs nothing: every base point deleted, then every
# new point new.
file(WRITE "${WORK_DIR}/bez_par.json" "[]")
run_kalviron(out err rc document wzde-punkty --project "${db}" --dzialki "${id}" --pairs "${WORK_DIR}/bez_par.json"
             --out "${docx}")
expect_equal("unpaired: ${err}" "${rc}" "0")
# Without --json the result is the file written, alone on standard output.
expect_equal("unpaired: the path alone" "${out}" "${docx}\n")
run_kalviron(out err rc document wzde-punkty --project "${db}" --dzialki "${id}" --pairs "${WORK_DIR}/bez_par.json"
             --out "${docx}" --json)
expect_equal("unpaired --json: ${err}" "${rc}" "0")
file(WRITE "${WORK_DIR}/bez_par_metadane.json" "${out}")
python(unpaired [=[
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
kinds = [e["typ"] for e in m["mapowanie_punktow"]]
n = len(m["punkty_bazowe"]) - 1
print(kinds == ["deleted"] * n + ["new"] * n)
]=] "${WORK_DIR}/bez_par_metadane.json")
expect_equal("unpaired metadata" "${unpaired}" "True")
file(SIZE "${docx}" written)
if(written LESS 1000)
    message(FATAL_ERROR "no document written: ${written} bytes")
endif()

# Pairs from a file: the first base point with the first new point; the
# generator compares it again and finds the same point.
file(WRITE "${WORK_DIR}/pary.json" [=[[{"typ": "modified", "idx_baz": 0, "idx_now": 0, "zmienione_atrybuty": ["x"]}]]=])
run_kalviron(out err rc document wzde-punkty --project "${db}" --dzialki "${id}" --pairs "${WORK_DIR}/pary.json"
             --out "${docx}" --json)
expect_equal("paired: ${err}" "${rc}" "0")
file(WRITE "${WORK_DIR}/pary_metadane.json" "${out}")
python(paired "import json,sys; print(json.dumps(json.load(open(sys.argv[1]))['mapowanie_punktow']))" "${WORK_DIR}/pary_metadane.json")
expect_contains("paired events compared again" "${paired}" "\"typ\": \"match\", \"idx_baz\": 0, \"idx_now\": 0")

# Cancelled, a missing project and an unreadable pairs file: exit 1 with the
# message, nothing on standard output, the file at --out kept.
file(SHA256 "${docx}" kept)
file(WRITE "${WORK_DIR}/anuluj.json" [=[{"akceptuj": false}]=])
foreach(failure "anuluj.json|${id}|1|Anulowano mapowanie punktów"
                "pary.json|${id}|999|Nie znaleziono projektu o ID 999"
                "brak.json|${id}|1|Nie odczytano par punktów z ${WORK_DIR}/brak.json"
                "pary.json|999999|1|Projekt o ID 1 nie ma działki o ID 999999")
    string(REPLACE "|" ";" parts "${failure}")
    list(GET parts 0 pairs)
    list(GET parts 1 parcel)
    list(GET parts 2 project)
    list(GET parts 3 message)
    run_kalviron(out err rc document wzde-punkty --project "${db}" --id "${project}" --dzialki "${parcel}"
                 --pairs "${WORK_DIR}/${pairs}" --out "${docx}")
    expect_equal("${pairs} status" "${rc}" "1")
    expect_contains("${pairs} message" "${err}" "${message}")
    expect_equal("${pairs} output" "${out}" "")
endforeach()
file(SHA256 "${docx}" after)
expect_equal("--out kept after failures" "${after}" "${kept}")

# A document that cannot be written (its folder is missing): exit 1, the
# command named once in the message, nothing on standard output.
set(unwritable "${WORK_DIR}/brak/wykaz.docx")
run_kalviron(out err rc document wzde-punkty --project "${db}" --dzialki "${id}" --out "${unwritable}")
expect_equal("unwritable status" "${rc}" "1")
expect_contains("unwritable message" "${err}" "\nkalviron document wzde-punkty: nie można zapisać pliku ${unwritable}")
string(FIND "${err}" "kalviron kalviron" doubled)
expect_equal("command named once: ${err}" "${doubled}" "-1")
expect_equal("unwritable output" "${out}" "")

# Bad arguments: exit 2.
foreach(bad "--dzialki;1,2" "--dzialki;x" "--source;dxf;--dzialki;1" "--previous;m.json;--dzialki;1" "--nic")
    run_kalviron(out err rc document wzde-punkty --project "${db}" ${bad})
    expect_equal("bad arguments ${bad}: ${err}" "${rc}" "2")
endforeach()
run_kalviron(out err rc document wzde-punkty --dzialki 1)
expect_equal("no project" "${rc}" "2")
