# kalviron gml-source: the freshness of a project's cached GML parcel list,
# seeded by kalviron project init from a copy of the EGiB sample: it passes,
# passes after the file is saved again unchanged, fails once a coordinate in
# it changes; --stamp caches the file anew; a list stored without stamps is
# confirmed against its file and stamped once; bad arguments are refused.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P gml_source_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")
find_program(PYTHON3 python3 REQUIRED)

# Runs python3 over the database with the statement text given.
function(sql db statement)
    execute_process(COMMAND "${PYTHON3}" -c
                            "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); exec(sys.argv[2]); c.commit()"
                            "${db}" "${statement}"
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    expect_equal("python over ${db}: ${err}" "${rc}" "0")
endfunction()

set(gml "${WORK_DIR}/stan.gml")
file(COPY_FILE "${SAMPLES_DIR}/dane-EGiB.gml" "${gml}")
set(db "${WORK_DIR}/projekt.sqlite")
run_kalviron(out err rc project init "${db}" --gml "${gml}" --folder "${WORK_DIR}/operat")
expect_equal("project init: ${err}" "${rc}" "0")
sha256_of(sha "${gml}")
file(SIZE "${gml}" size)

# A stamped list of an unchanged file passes; the fingerprint is the file's.
run_kalviron(out err rc gml-source --project "${db}" --json)
expect_equal("fresh list: ${err}" "${rc}" "0")
string(JSON digest GET "${out}" odcisk sha256)
expect_equal("digest" "${digest}" "${sha}")
string(JSON printed_size GET "${out}" odcisk size)
expect_equal("size" "${printed_size}" "${size}")
string(JSON exists GET "${out}" odcisk exists)
expect_equal("exists" "${exists}" "ON")
string(JSON mtime_before GET "${out}" odcisk mtime_ns)
string(JSON count GET "${out}" dzialki)
if(count LESS 1)
    message(FATAL_ERROR "no parcels in the checked list: ${out}")
endif()
string(FIND "${err}" "[OPERAT GML]" legacy_line)
expect_equal("no legacy confirmation of a stamped list" "${legacy_line}" "-1")

# Saved again unchanged (a new modification time): still passes, the
# fingerprint tells the new time.
execute_process(COMMAND "${PYTHON3}" -c "import os,sys; st=os.stat(sys.argv[1]); os.utime(sys.argv[1], ns=(st.st_atime_ns, st.st_mtime_ns + 5000000000))" "${gml}")
run_kalviron(out err rc gml-source --project "${db}" --json)
expect_equal("touched file: ${err}" "${rc}" "0")
string(JSON mtime_after GET "${out}" odcisk mtime_ns)
if(mtime_after STREQUAL mtime_before)
    message(FATAL_ERROR "the fingerprint kept the old modification time ${mtime_before}")
endif()

# One coordinate changed in the file: refused, with what to do.
file(READ "${gml}" text)
string(REPLACE "5724109.85 8430730.90" "5724109.95 8430730.90" moved "${text}")
if(moved STREQUAL text)
    message(FATAL_ERROR "the sample lacks the coordinate the test moves")
endif()
file(WRITE "${gml}" "${moved}")
run_kalviron(out err rc gml-source --project "${db}")
expect_equal("changed file" "${rc}" "1")
expect_equal("refusal" "${err}"
             "Plik zrodlowy GML stanu nowego zmienil sie od ostatniego wczytania. Wczytaj GML ponownie i wykonaj mapowanie od nowa.\n")
run_kalviron(out err rc gml-source --project "${db}" --json)
expect_equal("changed file, json" "${rc}" "1")
string(JSON message GET "${out}" blad)
expect_equal("refusal in the document"
             "${message}" "Plik zrodlowy GML stanu nowego zmienil sie od ostatniego wczytania. Wczytaj GML ponownie i wykonaj mapowanie od nowa.")

# Loaded again (--stamp): the new file's list is cached and passes.
run_kalviron(out err rc gml-source --project "${db}" --stamp "${gml}" --json)
expect_equal("stamped anew: ${err}" "${rc}" "0")
sha256_of(moved_sha "${gml}")
string(JSON digest GET "${out}" odcisk sha256)
expect_equal("new digest" "${digest}" "${moved_sha}")

# The legacy road: the stamps stripped from the stored list.  The file
# confirms it: the console tells it, and the command, which only reads the
# database, keeps the stamp for its own run: the database is as it was, and
# the next run confirms the list again.
set(strip "import json; r=c.execute('select gml_stan_nowy_data from projekty where id=1').fetchone()[0]; items=json.loads(r); [i.pop('_operat_source_sha256', None) for i in items]; c.execute('update projekty set gml_stan_nowy_data=? where id=1', (json.dumps(items, ensure_ascii=False),))")
execute_process(COMMAND "${PYTHON3}" -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); print([r[0] for r in c.execute(\"select name from sqlite_master where type='table'\")])" "${db}" OUTPUT_VARIABLE tables)
if(NOT tables MATCHES "'projekty'")
    message(FATAL_ERROR "the project table is not named projekty: ${tables}")
endif()
sql("${db}" "${strip}")
sha256_of(legacy_db "${db}")
run_kalviron(out err rc gml-source --project "${db}")
expect_equal("legacy list: ${err}" "${rc}" "0")
sha256_of(read_db "${db}")
expect_equal("the database after a reading run" "${read_db}" "${legacy_db}")
if(EXISTS "${db}-wal")
    file(SIZE "${db}-wal" wal_size)
    expect_equal("no log of a write beside the database" "${wal_size}" "0")
endif()
string(SUBSTRING "${moved_sha}" 0 12 short)
string(FIND "${err}" "[OPERAT GML] Uzupelniono odcisk legacy dla GML stanu nowego: ${short}...\n" legacy_line)
if(legacy_line EQUAL -1)
    message(FATAL_ERROR "no confirmation line: ${err}")
endif()
execute_process(COMMAND "${PYTHON3}" -c "import sqlite3,sys,json; c=sqlite3.connect(sys.argv[1]); items=json.loads(c.execute('select gml_stan_nowy_data from projekty where id=1').fetchone()[0]); print(sorted({i.get('_operat_source_sha256') for i in items}))" "${db}"
                OUTPUT_VARIABLE stamps)
expect_equal("no stamp stored" "${stamps}" "[None]\n")
run_kalviron(out err rc gml-source --project "${db}")
expect_equal("confirmed list" "${rc}" "0")
string(FIND "${err}" "[OPERAT GML] Uzupelniono odcisk legacy dla GML stanu nowego: ${short}...\n" legacy_line)
if(legacy_line EQUAL -1)
    message(FATAL_ERROR "the next reading run does not confirm the list again: ${err}")
endif()

# A legacy list whose file has changed since (an area) cannot be confirmed.
sql("${db}" "${strip}")
string(REPLACE ">0.1206</egb:poleEwidencyjne>" ">0.1207</egb:poleEwidencyjne>" other_area "${moved}")
if(other_area STREQUAL moved)
    message(FATAL_ERROR "the sample lacks the area the test changes")
endif()
file(WRITE "${gml}" "${other_area}")
run_kalviron(out err rc gml-source --project "${db}")
expect_equal("legacy list of a changed file" "${rc}" "1")
string(FIND "${err}" "Zapisane dane GML stanu nowego nie maja odcisku, a ich zgodnosci z aktualnym plikiem zrodlowym nie mozna potwierdzic. Wczytaj aktualny GML ponownie.\n" refusal)
if(refusal EQUAL -1)
    message(FATAL_ERROR "no refusal of the unconfirmed list: ${err}")
endif()

# Before division: no such data in this project.
run_kalviron(out err rc gml-source --project "${db}" --przed-podzialem)
expect_equal("no data before division" "${rc}" "1")
expect_equal("its refusal" "${err}" "Brak danych GML przed podzialem. Wczytaj ponownie plik GML do projektu.\n")

# The same file loaded as the GML before division: its parcels (land uses
# from their own descriptions) pass by the stamp, and with the stamps
# stripped they are confirmed against the file read the same way.
run_kalviron(out err rc gml-source --project "${db}" --przed-podzialem --stamp "${gml}" --json)
expect_equal("stamped before division: ${err}" "${rc}" "0")
sha256_of(current_sha "${gml}")
string(JSON digest GET "${out}" odcisk sha256)
expect_equal("digest before division" "${digest}" "${current_sha}")
string(REPLACE "gml_stan_nowy_data" "gml_przed_podzialem_data" strip_before "${strip}")
sql("${db}" "${strip_before}")
run_kalviron(out err rc gml-source --project "${db}" --przed-podzialem)
expect_equal("legacy list before division: ${err}" "${rc}" "0")
string(SUBSTRING "${current_sha}" 0 12 short)
string(FIND "${err}" "[OPERAT GML] Uzupelniono odcisk legacy dla GML przed podzialem: ${short}...\n" legacy_line)
if(legacy_line EQUAL -1)
    message(FATAL_ERROR "no confirmation line before division: ${err}")
endif()

# A file that gives no parcel (an empty root) or cannot be read whole (cut
# off) is refused before anything is written: the database stays as it was.
set(empty_gml "${WORK_DIR}/pusty.gml")
file(WRITE "${empty_gml}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\"/>\n")
set(cut_gml "${WORK_DIR}/uciety.gml")
string(SUBSTRING "${other_area}" 0 4000 cut_text)
file(WRITE "${cut_gml}" "${cut_text}")
sha256_of(db_before "${db}")
run_kalviron(out err rc gml-source --project "${db}" --stamp "${empty_gml}")
expect_equal("file without parcels" "${rc}" "1")
string(FIND "${err}" "Plik GML ${empty_gml} nie zawiera żadnej działki ewidencyjnej: nie zapisano jego danych w projekcie.\n" empty_refusal)
if(empty_refusal EQUAL -1)
    message(FATAL_ERROR "no refusal of the file without parcels: ${err}")
endif()
run_kalviron(out err rc gml-source --project "${db}" --przed-podzialem --stamp "${cut_gml}")
expect_equal("file cut off" "${rc}" "1")
string(FIND "${err}" "Nie odczytano pliku GML ${cut_gml}" cut_refusal)
if(cut_refusal EQUAL -1)
    message(FATAL_ERROR "no refusal of the file cut off: ${err}")
endif()
sha256_of(db_after "${db}")
expect_equal("database untouched by the refusals" "${db_after}" "${db_before}")

# Bad arguments exit 2, a missing database 1.
foreach(bad "--id;x" "--stamp" "--bogus" "--id;1;--id;1")
    run_kalviron(out err rc gml-source --project "${db}" ${bad})
    expect_equal("bad arguments ${bad}" "${rc}" "2")
endforeach()
run_kalviron(out err rc gml-source --id 1)
expect_equal("no --project" "${rc}" "2")
run_kalviron(out err rc gml-source --project "${WORK_DIR}/brak.sqlite")
expect_equal("missing database" "${rc}" "1")
