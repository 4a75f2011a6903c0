# The project database is the user's file: commands other than project init
# open it as it is.  On another program's SQLite file (either journal mode),
# an empty file and a file that is no database, every command refuses with a
# sentence that names the file and what is missing, and the file stays byte
# for byte as it was, with nothing new beside it.  A read-only command on a
# project database leaves no file beside it either.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DWORK_DIR=... -P foreign_database_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/obce")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")
find_program(PYTHON3 python3 REQUIRED)

set(folder "${WORK_DIR}/obce")
execute_process(COMMAND "${PYTHON3}" -c [=[
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("create table klienci (id integer primary key, nazwa text)")
c.execute("insert into klienci (nazwa) values ('Kowalski')")
c.commit(); c.close()
c = sqlite3.connect(sys.argv[2])
c.execute("pragma journal_mode=wal")
c.execute("create table t (x)"); c.execute("insert into t values (1)")
c.commit(); c.close()
]=] "${folder}/inny.sqlite" "${folder}/inny_wal.sqlite" RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_equal("foreign files: ${err}" "${rc}" "0")
file(TOUCH "${folder}/pusty.sqlite")
file(WRITE "${folder}/notatki.sqlite" "zwykly tekst, a nie baza danych\n")
file(COPY_FILE "${SAMPLES_DIR}/dane-EGiB.gml" "${WORK_DIR}/stan.gml")

# One command a line, its words joined by "|", the database as "@DB@".
set(commands
    "catalogue|--project|@DB@"
    "catalogue|--project|@DB@|--id|1|folder"
    "gml-source|--project|@DB@"
    "gml-source|--project|@DB@|--stamp|${WORK_DIR}/stan.gml"
    "landuse-refresh|--project|@DB@|--id|1"
    "document|okladka|--project|@DB@|--out|${WORK_DIR}/okladka.docx")
foreach(name inny inny_wal pusty)
    set(db "${folder}/${name}.sqlite")
    set(missing "brak tabeli projekty")
    sha256_of(before "${db}")
    foreach(line IN LISTS commands)
        string(REPLACE "@DB@" "${db}" line "${line}")
        string(REPLACE "|" ";" command "${line}")
        run_kalviron(out err rc ${command})
        expect_equal("${line} on ${name}: exit (${err})" "${rc}" "1")
        string(FIND "${err}" "plik ${db} nie jest bazą projektu: ${missing}" said)
        if(said EQUAL -1)
            message(FATAL_ERROR "${line} on ${name} did not name the file and what is missing:\n${err}")
        endif()
        sha256_of(after "${db}")
        expect_equal("${line} on ${name}: the file" "${after}" "${before}")
        file(GLOB beside RELATIVE "${folder}" "${folder}/*")
        list(SORT beside)
        expect_equal("${line} on ${name}: the folder" "${beside}"
                     "inny.sqlite;inny_wal.sqlite;notatki.sqlite;pusty.sqlite")
    endforeach()
endforeach()
run_kalviron(out err rc catalogue --project "${folder}/notatki.sqlite")
expect_equal("no database: exit" "${rc}" "1")
string(FIND "${err}" "plik ${folder}/notatki.sqlite nie jest bazą projektu: to nie jest plik bazy danych SQLite" said)
if(said EQUAL -1)
    message(FATAL_ERROR "a text file was not named as no database:\n${err}")
endif()
file(READ "${folder}/notatki.sqlite" text)
expect_equal("the text file" "${text}" "zwykly tekst, a nie baza danych\n")
if(EXISTS "${WORK_DIR}/okladka.docx")
    message(FATAL_ERROR "a document was written from a foreign file")
endif()

# Only project init makes a project database; a foreign file is not made one.
run_kalviron(out err rc project init "${folder}/inny.sqlite" --gml "${WORK_DIR}/stan.gml" --folder "${WORK_DIR}/operat")
expect_equal("project init on a foreign file" "${rc}" "1")
string(FIND "${err}" "nie jest bazą projektu: brak tabeli projekty" said)
if(said EQUAL -1)
    message(FATAL_ERROR "project init did not refuse the foreign file:\n${err}")
endif()

# A project database: the listing only reads and leaves nothing beside it.
file(MAKE_DIRECTORY "${WORK_DIR}/projekt")
set(db "${WORK_DIR}/projekt/projekt.sqlite")
run_kalviron(out err rc project init "${db}" --gml "${WORK_DIR}/stan.gml" --folder "${WORK_DIR}/projekt/operat")
expect_equal("project init: ${err}" "${rc}" "0")
sha256_of(before "${db}")
run_kalviron(out err rc catalogue --project "${db}" --json)
expect_equal("listing: ${err}" "${rc}" "0")
sha256_of(after "${db}")
expect_equal("listing: the file" "${after}" "${before}")
file(GLOB beside RELATIVE "${WORK_DIR}/projekt" "${WORK_DIR}/projekt/*")
list(SORT beside)
expect_equal("listing: the folder" "${beside}" "operat;projekt.sqlite")

# Another program killed in the middle of its work: its file with a live log
# and index, or with a hot journal.  Every command, project init too, refuses
# it after examining it through a connection that cannot change it: the
# file, its log and its journal keep every byte (the journal is not rolled
# back, the log not taken into the file).
set(killed "${WORK_DIR}/zabite")
file(MAKE_DIRECTORY "${killed}")
execute_process(COMMAND "${PYTHON3}" -c [=[
import os, shutil, sqlite3, sys
folder = sys.argv[1]
def killed(name, statements):
    work = os.path.join(folder, "robocza.sqlite")
    c = sqlite3.connect(work, isolation_level=None)
    for statement in statements:
        c.execute(statement)
    for beside in ("", "-wal", "-shm", "-journal"):
        if os.path.exists(work + beside):
            shutil.copy(work + beside, os.path.join(folder, name + beside))
    if c.in_transaction:
        c.execute("rollback")
    c.close()
    os.remove(work)
killed("log.sqlite", ["pragma journal_mode=wal", "pragma wal_autocheckpoint=0", "create table t (x)",
                      "insert into t values (randomblob(5000))"])
killed("dziennik.sqlite", ["create table t (x)", "insert into t values (randomblob(200000))", "pragma cache_size=1",
                           "begin", "update t set x = randomblob(200000)"])
]=] "${killed}" RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_equal("killed programs' files: ${err}" "${rc}" "0")
foreach(beside log.sqlite-wal log.sqlite-shm dziennik.sqlite-journal)
    if(NOT EXISTS "${killed}/${beside}")
        message(FATAL_ERROR "no ${beside} was left")
    endif()
endforeach()

# The digests of every file beside the database but the log's index (shared
# memory its readers mark).
function(killed_files out_var)
    file(GLOB names RELATIVE "${killed}" "${killed}/*")
    list(SORT names)
    set(digests "")
    foreach(name IN LISTS names)
        if(name STREQUAL "log.sqlite-shm")
            list(APPEND digests "${name}")
        else()
            file(SHA256 "${killed}/${name}" digest)
            list(APPEND digests "${name}=${digest}")
        endif()
    endforeach()
    set(${out_var} "${digests}" PARENT_SCOPE)
endfunction()

killed_files(before)
file(WRITE "${WORK_DIR}/lista.docx" "PK tresc listy")
foreach(name log dziennik)
    set(db "${killed}/${name}.sqlite")
    if(name STREQUAL "log")
        set(expected "plik ${db} nie jest bazą projektu: brak tabeli projekty")
    else()
        set(expected "Baza danych ${db} ma niedokończoną transakcję innego programu (plik ${db}-journal), której nie można wycofać bez zmiany pliku: nie otwarto jej")
    endif()
    foreach(line IN LISTS commands ITEMS
            "catalogue|--project|@DB@|save|wzde_dzialka|Lista A|${WORK_DIR}/lista.docx"
            "catalogue|--project|@DB@|import|${WORK_DIR}/lista.docx"
            "project|init|@DB@|--gml|${WORK_DIR}/stan.gml|--folder|${WORK_DIR}/operat_${name}")
        string(REPLACE "@DB@" "${db}" line "${line}")
        string(REPLACE "|" ";" command "${line}")
        run_kalviron(out err rc ${command})
        expect_equal("${line}: exit (${err})" "${rc}" "1")
        string(FIND "${err}" "${expected}" said)
        if(said EQUAL -1)
            message(FATAL_ERROR "${line} did not say why the file is refused:\n${err}")
        endif()
        killed_files(after)
        expect_equal("${line}: the files" "${after}" "${before}")
    endforeach()
endforeach()

# A project database that holds no project (its last one removed): a save
# into it, or into a project id it does not hold, is refused with one
# sentence naming the database.
set(empty_db "${WORK_DIR}/bez_projektu/projekt.sqlite")
file(MAKE_DIRECTORY "${WORK_DIR}/bez_projektu")
run_kalviron(out err rc project init "${empty_db}" --gml "${WORK_DIR}/stan.gml" --folder "${WORK_DIR}/bez_projektu/operat")
expect_equal("project init of the database without projects: ${err}" "${rc}" "0")
execute_process(COMMAND "${PYTHON3}" -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute('pragma foreign_keys=off'); [c.execute('delete from ' + t) for t in ('dzialki', 'projekty')]; c.commit()" "${empty_db}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_equal("projects removed: ${err}" "${rc}" "0")
foreach(case "|w bazie ${empty_db} nie ma projektu" "--id;7|Nie znaleziono projektu w bazie ${empty_db}.")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts -1 expected)
    list(REMOVE_AT parts -1)
    run_kalviron(out err rc catalogue --project "${empty_db}" ${parts} save wzde_dzialka "Lista A" "${WORK_DIR}/lista.docx")
    expect_equal("save into a database without projects (${parts}): ${err}" "${rc}" "1")
    string(FIND "${err}" "${expected}" said)
    if(said EQUAL -1)
        message(FATAL_ERROR "the refusal does not name the database (${parts}):\n${err}")
    endif()
endforeach()
