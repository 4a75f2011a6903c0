# kalviron document wykaz-szczegolow and wykaz-egib on a project seeded by
# kalviron project init from a copy of the EGiB sample: the detail-point list
# from a point file (a list, or the document `kalviron points` prints), the
# EGiB list from a change list stored in the project, the refusals (no field
# list, a change list of another project: exit 1, the file at --out kept) and
# bad arguments (exit 2).  Console lines go to standard error.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P document_wykaz_punktow_command.cmake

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
run_kalviron(out err rc project init "${db}" --gml "${gml}" --folder "${WORK_DIR}/operat")
expect_equal("project init: ${err}" "${rc}" "0")

# The text of the main part of a docx.
set(document_text [=[
import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode("utf-8"))
]=])

# Three records, two of them the same point measured twice.
file(WRITE "${WORK_DIR}/punkty.json" [=[[
 {"id": "7", "x": "5432100.121", "y": "6543210.50", "h": "101.5", "kod": "ogr"},
 {"id": "7", "x": "5432100.124", "y": "6543210.50", "kod": "SLUP"},
 {"id": "8", "x": "5432101.00", "y": "6543211.00"}
]]=])
set(docx "${WORK_DIR}/szczegoly.docx")
run_kalviron(out err rc document wykaz-szczegolow --project "${db}" --points "${WORK_DIR}/punkty.json"
             --out "${docx}" --data-dokumentu 01.02.2026)
expect_equal("details: ${err}" "${rc}" "0")
# Standard output: the file written, alone.
expect_equal("details: standard output" "${out}" "${docx}\n")
expect_contains("details: console on standard error" "${err}"
                "[WYKAZ SZCZEGOLOW] Generowanie wykazu dla 2 punktow po scaleniu 3 rekordow")
python(text "${document_text}" "${docx}")
expect_contains("details: date line" "${text}" "dn. 01.02.2026 r.")
expect_contains("details: merged codes" "${text}" "ogr,SLUP")

# The document `kalviron points` prints is taken by its "punkty".
file(WRITE "${WORK_DIR}/punkty_dokument.json" [=[{"punkty": [{"id": "1", "x": "1.00", "y": "2.00"}], "metadane": {}}]=])
run_kalviron(out err rc document wykaz-szczegolow --project "${db}" --points "${WORK_DIR}/punkty_dokument.json"
             --out "${WORK_DIR}/jeden.docx")
expect_equal("points document: ${err}" "${rc}" "0")
expect_contains("points document: one point" "${err}" "Generowanie wykazu dla 1 punktow po scaleniu 1 rekordow")

# The project has no stored field list: exit 1, the file at --out kept.
file(SHA256 "${docx}" kept)
run_kalviron(out err rc document wykaz-szczegolow --project "${db}" --out "${docx}")
expect_equal("no field list: exit" "${rc}" "1")
expect_contains("no field list: message" "${err}" "Brak wgranych współrzędnych terenowych (TXT)!")
file(SHA256 "${docx}" after)
expect_equal("no field list: file kept" "${after}" "${kept}")

# Change lists stored in the project and in a project that is not there.
python(ids [=[
import json, sqlite3, sys
c = sqlite3.connect(sys.argv[1])
projekt = c.execute("select min(id) from projekty").fetchone()[0]
meta = {"mapowanie_punktow": [{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "new", "idx_now": 1},
                              {"typ": "deleted", "idx_baz": 1}],
        "punkty_bazowe": [{"id": "1", "x": "10.00", "y": "20.00"}, {"id": "2", "x": "30.00", "y": "40.00"}],
        "punkty_nowe": [{"id": "1", "x": "10.00", "y": "20.00", "w_gml": True},
                        {"id": "9", "x": "50.123", "y": "60.00", "w_gml": True}]}
ids = []
for owner in (projekt, projekt + 1000):
    cur = c.execute("insert into operat_dokumenty (projekt_id, typ_dokumentu, nazwa, metadane_json, _extra) "
                    "values (?, 'wzde_punkt', 'WZDE', ?, '{}')", (owner, json.dumps(meta)))
    ids.append(str(cur.lastrowid))
c.commit()
print(";".join(ids))
]=] "${db}")
list(GET ids 0 own)
list(GET ids 1 foreign)
set(egib "${WORK_DIR}/egib.docx")
run_kalviron(out err rc document wykaz-egib --project "${db}" --wzde "${own}" --out "${egib}")
expect_equal("egib: ${err}" "${rc}" "0")
expect_equal("egib: standard output" "${out}" "${egib}\n")
expect_contains("egib: categories" "${err}" "[WYKAZ EGIB] Kategorie: a=1, b=0, c=1")
python(text "${document_text}" "${egib}")
expect_contains("egib: new point" "${text}" "50.12")

file(SHA256 "${egib}" kept)
run_kalviron(out err rc document wykaz-egib --project "${db}" --wzde "${foreign}" --out "${egib}")
expect_equal("another project's change list: exit" "${rc}" "1")
expect_contains("another project's change list: message" "${err}" "Nie znaleziono dokumentu WZDE o ID ${foreign}")
file(SHA256 "${egib}" after)
expect_equal("another project's change list: file kept" "${after}" "${kept}")

# Bad arguments exit 2.
foreach(bad "wykaz-egib|--project|${db}"
            "wykaz-egib|--project|${db}|--wzde|abc"
            "wykaz-egib|--project|${db}|--wzde|${own}|--wzde|${own}"
            "wykaz-egib|--wzde|${own}"
            "wykaz-szczegolow|--project|${db}|--zle"
            "wykaz-szczegolow|--project")
    string(REPLACE "|" ";" arguments "${bad}")
    run_kalviron(out err rc document ${arguments})
    expect_equal("bad arguments ${bad}: ${err}" "${rc}" "2")
endforeach()
