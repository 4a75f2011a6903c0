# kalviron project init: one project seeded from the EGiB sample (base and
# new state alike, a stamped copy as the state before division, a text point
# list) and one whose new state has a parcel cut in two by hand, read back by Python's own SQLite module against the register extract
# of the same files and sha256sum of each; bad arguments and bad input are
# refused and leave the user's database as it was.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P project_init_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")

find_program(PYTHON3 python3 REQUIRED)
set(base "${SAMPLES_DIR}/dane-EGiB.gml")
# The state before division: the same register with one more byte sequence
# after the root element, so its digest differs from the base file's.
set(old "${WORK_DIR}/przed-podzialem.gml")
file(READ "${base}" base_text)
file(WRITE "${old}" "${base_text}\n<!-- kopia przed podzialem -->\n")
set(txt "${WORK_DIR}/pomiar.txt")
file(WRITE "${txt}" "101 5724155.71 8430735.81\n102 5724065.80 8430710.30\n103 5724059.65 8430709.42\n")

run_kalviron(extract_json err rc extract "${base}")
expect_equal("extract of the base" "${rc}" "0")
file(WRITE "${WORK_DIR}/extract-base.json" "${extract_json}")
run_kalviron(extract_json err rc extract "${old}")
expect_equal("extract of the copy" "${rc}" "0")
file(WRITE "${WORK_DIR}/extract-old.json" "${extract_json}")
run_kalviron(points_json err rc points "${txt}")
expect_equal("points of the text list" "${rc}" "0")
file(WRITE "${WORK_DIR}/points.json" "${points_json}")
sha256_of(base_sha "${base}")
sha256_of(old_sha "${old}")

set(db "${WORK_DIR}/projekt.sqlite")
run_kalviron(out err rc project init "${db}" --gml "${base}" --przed-podzialem "${old}"
             --subject "809/1, 811" --folder "${WORK_DIR}/operat" --mapping auto --txt "${txt}"
             --set "nazwa_pracy=Podział działki 811" --set zgl_data=06.05.2024 --set "zgl_obreb=Obręb 0012")
expect_equal("project init: ${err}" "${rc}" "0")
expect_equal("printed id" "${out}" "1\n")
if(NOT IS_DIRECTORY "${WORK_DIR}/operat")
    message(FATAL_ERROR "the project folder was not created")
endif()

execute_process(COMMAND "${PYTHON3}" "${SOURCE_DIR}/tools/tests/project_init_check.py" "${db}" 1
                        "${WORK_DIR}/extract-base.json" "${WORK_DIR}/extract-old.json" "${WORK_DIR}/points.json"
                        "${base}" "${old}" "${base_sha}" "${old_sha}" "${WORK_DIR}/operat" "809/1,811"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("check of the seeded project: ${out}${err}" "${rc}" "0")

# A second project in the same database gets the next id; the folder
# defaults to one beside the database.
run_kalviron(out err rc project init "${db}" --gml "${base}")
expect_equal("second project: ${err}" "${rc}" "0")
expect_equal("second id" "${out}" "2\n")
if(NOT IS_DIRECTORY "${WORK_DIR}/projekt_operat")
    message(FATAL_ERROR "the default project folder was not created beside the database")
endif()

# A new state in which parcel 811 is cut in two by hand: 811 maps to both
# halves, every other parcel to its own number; the new-state lists are
# stamped with the new file.
set(divided "${WORK_DIR}/stan-nowy.gml")
execute_process(COMMAND "${PYTHON3}" "${SOURCE_DIR}/tools/tests/project_init_divide.py" "${base}" "${divided}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_equal("cut of parcel 811: ${err}" "${rc}" "0")
sha256_of(divided_sha "${divided}")
run_kalviron(out err rc project init "${db}" --gml "${base}" --stan-nowy "${divided}" --mapping auto)
expect_equal("project with a divided parcel: ${err}" "${rc}" "0")
expect_equal("third id" "${out}" "3\n")
execute_process(COMMAND "${PYTHON3}" -c [=[
import json, os, sqlite3, sys
db, path, sha, base_json = sys.argv[1:]
base = json.load(open(base_json, encoding="utf-8"))
p = sqlite3.connect(db).execute(
    "select mapowanie_dzialek_json, gml_stan_nowy_path, gml_stan_nowy_data, gml_stan_nowy_buildings from projekty where id = 3").fetchone()
expected = {parcel["nr"]: [parcel["nr"]] for parcel in base["parcels"]}
expected["811"] = ["811/1", "811/2"]
assert json.loads(p[0]) == expected, p[0]
assert p[1] == os.path.realpath(path), p[1]
new = json.loads(p[2])
assert [r["nr"] for r in new if r["nr"].startswith("811")] == ["811/1", "811/2"], [r["nr"] for r in new]
assert {r["_operat_source_sha256"] for r in new} == {sha}
assert len(json.loads(p[3])) == len(base["buildings"])
]=] "${db}" "${divided}" "${divided_sha}" "${WORK_DIR}/extract-base.json"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("mapping of the divided parcel: ${out}${err}" "${rc}" "0")

# A file without EGiB parcels (the BDOT500 sample) makes an empty project
# with a warning that names the file.
run_kalviron(out err rc project init "${WORK_DIR}/bdot.sqlite" --gml "${SAMPLES_DIR}/dane-BDOT500.gml")
expect_equal("BDOT500 file: exit code ${err}" "${rc}" "0")
if(NOT err MATCHES "kalviron project init: UWAGA: plik [^\n]*dane-BDOT500.gml nie zawiera działek ewidencyjnych EGiB")
    message(FATAL_ERROR "BDOT500 file: no warning: ${err}")
endif()
run_kalviron(out err rc project init "${WORK_DIR}/egib.sqlite" --gml "${base}")
if(err MATCHES "nie zawiera działek")
    message(FATAL_ERROR "EGiB file warned: ${err}")
endif()

# Bad arguments: exit 2, nothing created.
foreach(bad_args
        "init"
        "init;${WORK_DIR}/nowa.sqlite"
        "init;${WORK_DIR}/nowa.sqlite;--gml"
        "init;${WORK_DIR}/nowa.sqlite;--gml;${base};--set;brak_pola=1"
        "init;${WORK_DIR}/nowa.sqlite;--gml;${base};--set;id=5"
        "init;${WORK_DIR}/nowa.sqlite;--gml;${base};--set;numer_zgloszenia=A;--set;numer_zgloszenia=B"
        "init;${WORK_DIR}/nowa.sqlite;--gml;${base};--nieznana"
        "start;${WORK_DIR}/nowa.sqlite;--gml;${base}")
    run_kalviron(out err rc project ${bad_args})
    expect_equal("arguments '${bad_args}'" "${rc}" "2")
    if(NOT err MATCHES "^kalviron project: ")
        message(FATAL_ERROR "arguments '${bad_args}': no message: ${err}")
    endif()
endforeach()
run_kalviron(out err rc project init "${WORK_DIR}/nowa.sqlite" --gml "${base}" --set numer_zgloszenia=A
             --set numer_zgloszenia=B)
expect_equal("--set twice: exit" "${rc}" "2")
string(FIND "${err}" "--set: pole numer_zgloszenia podane dwa razy" twice_at)
if(twice_at LESS 0)
    message(FATAL_ERROR "--set twice: no sentence naming the field: ${err}")
endif()
if(EXISTS "${WORK_DIR}/nowa.sqlite" OR EXISTS "${WORK_DIR}/nowa_operat")
    message(FATAL_ERROR "bad arguments created files")
endif()

# Bad input: exit 1 with a Polish message; a new database is not left
# behind and an existing one keeps its projects.
file(WRITE "${WORK_DIR}/zepsuty.gml" "<gml:FeatureCollection")
file(SIZE "${db}" db_size_before)
foreach(bad_input
        "${WORK_DIR}/nowa.sqlite;--gml;${WORK_DIR}/brak.gml"
        "${WORK_DIR}/nowa.sqlite;--gml;${WORK_DIR}/zepsuty.gml"
        "${WORK_DIR}/nowa.sqlite;--gml;${base};--set;zgl_data=jutro"
        "${WORK_DIR}/nowa.sqlite;--gml;${base};--set;data_pomiaru=31.02.2024"
        "${WORK_DIR}/nowa.sqlite;--gml;${base};--set;zgl_data=2023-02-29"
        "${WORK_DIR}/nowa.sqlite;--gml;${base};--txt;${WORK_DIR}/brak.txt"
        "${WORK_DIR}/nowa.sqlite;--gml;${base};--mapping;${WORK_DIR}/zepsuty.gml"
        "${db};--gml;${base};--subject;9999/9"
        "${db};--gml;${base};--stan-nowy;${WORK_DIR}/zepsuty.gml")
    run_kalviron(out err rc project init ${bad_input})
    expect_equal("input '${bad_input}'" "${rc}" "1")
    if(NOT err MATCHES "(^|\n)kalviron project init: [^\n]+\n$")
        message(FATAL_ERROR "input '${bad_input}': no message: ${err}")
    endif()
    expect_equal("input '${bad_input}': standard output" "${out}" "")
    if(bad_input MATCHES "data_pomiaru|zgl_data" AND NOT err MATCHES "nie pasuje do pola \\(data z kalendarza")
        message(FATAL_ERROR "input '${bad_input}': no date sentence: ${err}")
    endif()
endforeach()
if(EXISTS "${WORK_DIR}/nowa.sqlite" OR EXISTS "${WORK_DIR}/nowa_operat")
    message(FATAL_ERROR "a failed run left a new database or folder behind")
endif()
execute_process(COMMAND "${PYTHON3}" -c
    "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from projekty').fetchone()[0])"
    "${db}" OUTPUT_VARIABLE projects)
expect_equal("projects after the failed runs" "${projects}" "3\n")

# The project folder's marker names the project that took the folder and the
# id its database keeps (random, not its path): the first project's folder,
# and the default folder that the second and third share.
set(marker_check [=[
import json, sqlite3, sys
db, folder, project = sys.argv[1:]
baza = sqlite3.connect(db).execute("select baza_id from tozsamosc_bazy").fetchone()[0]
marker = json.load(open(folder + "/.kalviron_projekt.json", encoding="utf-8"))
assert len(baza) == 32 and int(baza, 16) >= 0, baza
assert marker == {"projekt_id": int(project), "baza_id": baza}, (marker, baza)
]=])
foreach(pair "operat;1" "projekt_operat;2")
    list(GET pair 0 folder)
    list(GET pair 1 project)
    execute_process(COMMAND "${PYTHON3}" -c "${marker_check}" "${db}" "${WORK_DIR}/${folder}" "${project}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    expect_equal("marker of ${folder}: ${out}${err}" "${rc}" "0")
endforeach()

# Another database is refused the folder of this one, naming the folder, the
# marker and the database it names; it makes no database and changes no file.
sha256_of(marker_sha "${WORK_DIR}/operat/.kalviron_projekt.json")
run_kalviron(out err rc project init "${WORK_DIR}/inna.sqlite" --gml "${base}" --folder "${WORK_DIR}/operat")
expect_equal("another database's folder: ${err}" "${rc}" "1")
execute_process(COMMAND "${PYTHON3}" -c
    "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select baza_id from tozsamosc_bazy').fetchone()[0])"
    "${db}" OUTPUT_VARIABLE baza_id OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT err MATCHES "(^|\n)kalviron project init: Folder [^\n]*/operat należy do innej bazy projektu: jego znacznik [^\n]*/operat/\\.kalviron_projekt\\.json nazywa bazę ${baza_id} \\(projekt 1\\), a ta baza ma id [0-9a-f]+\\. Podaj inny folder \\(--folder\\)\\.\n$")
    message(FATAL_ERROR "another database's folder: ${err}")
endif()
expect_equal("another database's folder: standard output" "${out}" "")
if(EXISTS "${WORK_DIR}/inna.sqlite")
    message(FATAL_ERROR "a refused run left its new database behind")
endif()
sha256_of(after_sha "${WORK_DIR}/operat/.kalviron_projekt.json")
expect_equal("marker after the refusal" "${after_sha}" "${marker_sha}")

# A database copied with its folder still matches the folder's marker.
file(MAKE_DIRECTORY "${WORK_DIR}/kopia")
file(COPY "${db}" "${WORK_DIR}/operat" DESTINATION "${WORK_DIR}/kopia")
run_kalviron(out err rc project init "${WORK_DIR}/kopia/projekt.sqlite" --gml "${base}"
             --folder "${WORK_DIR}/kopia/operat")
expect_equal("copied project: ${err}" "${rc}" "0")
expect_equal("copied project's id" "${out}" "4\n")

# A folder without a marker that holds a project's files is warned of, and
# then taken.
file(MAKE_DIRECTORY "${WORK_DIR}/bez_znacznika/ARCHIWUM_WERSJI")
run_kalviron(out err rc project init "${db}" --gml "${base}" --folder "${WORK_DIR}/bez_znacznika")
expect_equal("folder with an archive: ${err}" "${rc}" "0")
if(NOT err MATCHES "kalviron project init: UWAGA: folder projektu [^\n]*/bez_znacznika nie ma znacznika \\.kalviron_projekt\\.json, a zawiera już ARCHIWUM_WERSJI/")
    message(FATAL_ERROR "folder with an archive: no warning: ${err}")
endif()
execute_process(COMMAND "${PYTHON3}" -c "${marker_check}" "${db}" "${WORK_DIR}/bez_znacznika" 4
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("marker of the warned folder: ${out}${err}" "${rc}" "0")

# A marker written before markers named their database ({"projekt_id": N}
# alone), in a database made before it kept an id: the folder of the
# database's own project N is completed with the id the database gets from
# this run; a folder whose older marker no project of the database explains
# is refused.
set(old_db "${WORK_DIR}/stara.sqlite")
run_kalviron(out err rc project init "${old_db}" --gml "${base}" --folder "${WORK_DIR}/stara_operat")
expect_equal("older project: ${err}" "${rc}" "0")
execute_process(COMMAND "${PYTHON3}" -c [=[
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("drop table tozsamosc_bazy")
con.commit()
open(sys.argv[2] + "/.kalviron_projekt.json", "w").write('{"projekt_id": 1}')
open(sys.argv[3] + "/.kalviron_projekt.json", "w").write('{"projekt_id": 1}')
]=] "${old_db}" "${WORK_DIR}/stara_operat" "${WORK_DIR}/bez_znacznika"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_equal("an older database: ${err}" "${rc}" "0")
run_kalviron(out err rc project init "${old_db}" --gml "${base}" --folder "${WORK_DIR}/bez_znacznika")
expect_equal("older marker of no project of the database: ${err}" "${rc}" "1")
if(NOT err MATCHES "(^|\n)kalviron project init: folder projektu [^\n]*/bez_znacznika ma znacznik [^\n]*/bez_znacznika/\\.kalviron_projekt\\.json projektu 1 bez id bazy")
    message(FATAL_ERROR "older marker of no project of the database: ${err}")
endif()
run_kalviron(out err rc project init "${old_db}" --gml "${base}" --folder "${WORK_DIR}/stara_operat")
expect_equal("older marker of the database's project: ${err}" "${rc}" "0")
expect_equal("older marker of the database's project: id" "${out}" "2\n")
execute_process(COMMAND "${PYTHON3}" -c "${marker_check}" "${old_db}" "${WORK_DIR}/stara_operat" 1
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("completed marker: ${out}${err}" "${rc}" "0")
