# kalviron document okladka|spis-tresci: the cover and the contents of a
# project seeded by kalviron project init from the EGiB sample, read back by
# python-docx; bad arguments exit 2, a failed generation exits 1 with its
# message and leaves the file already there as it was.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P document_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")

# python3-docx is a Debian package: it serves the system interpreter.
find_program(PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PYTHON3)
    find_program(PYTHON3 python3 REQUIRED)
endif()
set(check "${SOURCE_DIR}/dossier_core/tests/documents_check.py")

# The paragraph and cell texts of a document, one a list item.
function(texts_of out_var path)
    execute_process(COMMAND "${PYTHON3}" "${check}" --texts "${path}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                    RESULT_VARIABLE rc)
    expect_equal("python-docx reading ${path}: ${err}" "${rc}" "0")
    string(REPLACE "\n" ";" lines "${out}")
    set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

function(expect_texts what path)
    texts_of(lines "${path}")
    foreach(wanted IN LISTS ARGN)
        list(FIND lines "${wanted}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${what}: no text '${wanted}' in ${path}: ${lines}")
        endif()
    endforeach()
endfunction()

set(base "${SAMPLES_DIR}/dane-EGiB.gml")
set(db "${WORK_DIR}/projekt.sqlite")
run_kalviron(out err rc project init "${db}" --gml "${base}" --przed-podzialem "${base}" --subject "809/1, 811"
             --set "nazwa_pracy=Podział działki 811" --set "numer_zgloszenia=GK.6640.1.2024"
             --set "zgl_cel=podział nieruchomości" --set "zgl_jednostka=Przykładowo" --set "zgl_obreb=Obręb Drugi"
             --set "zgl_wykonawca_nazwa=Geo-Pomiar" --set "zgl_wykonawca_adres=ul. Polna 1"
             --set "zgl_kierownik=Jan Nowak" --set "kierownik_nr_upr=12345")
expect_equal("project init: ${err}" "${rc}" "0")
expect_equal("printed id" "${out}" "1\n")

# The cover with a completion date, in a document-date scope.
set(cover "${WORK_DIR}/okladka-zakonczenie.docx")
run_kalviron(out err rc document okladka --project "${db}" --id 1 --data-zakonczenia 2026-03-15
             --data-dokumentu 01.02.2026 --out "${cover}")
expect_equal("document okladka: ${err}" "${rc}" "0")
expect_texts("cover with completion date" "${cover}"
    "Zgłoszenie pracy geodezyjnej nr GK.6640.1.2024" "Podział działki 811" "podział nieruchomości"
    "Przykładowo - obszar wiejski" "Obręb Drugi (0012)" "809/1, 811" "PL-2000/8" "Geo-Pomiar, ul. Polna 1"
    "Jan Nowak, nr uprawnień 12345" "15.03.2026" "Przykładowo, dnia 15.03.2026")

# Without one: the document date, the first project, the default file name.
execute_process(COMMAND "${KALVIRON}" document okladka --project "${db}" --data-dokumentu " 01.02.2026 "
                WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect_equal("document okladka without date: ${err}" "${rc}" "0")
expect_texts("cover without completion date" "${WORK_DIR}/okladka.docx"
    "Podział działki 811" "01.02.2026" "Przykładowo, dnia 01.02.2026")
execute_process(COMMAND "${KALVIRON}" document spis-tresci --project "${db}" --data-dokumentu 01.02.2026
                WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect_equal("document spis-tresci: ${err}" "${rc}" "0")
expect_texts("contents" "${WORK_DIR}/spis-tresci.docx"
    "Zgłoszenie: GK.6640.1.2024" "Praca: Podział działki 811"
    "Jednostka ewidencyjna: Przykładowo - obszar wiejski, obręb: Obręb Drugi" "Działki: 809/1, 811"
    "Sporządził: Jan Nowak, nr uprawnień 12345" "Data: 01.02.2026"
    "Wykaz współrzędnych punktów granicznych (PL-2000/8)")

# Bad arguments exit 2 and write nothing.
foreach(bad "document" "document wzor --project ${db}" "document okladka" "document okladka --project"
            "document spis-tresci --project ${db} --data-zakonczenia 2026-03-15"
            "document okladka --project ${db} --id jeden" "document okladka --project ${db} --strona 2")
    separate_arguments(bad_args UNIX_COMMAND "${bad} --out ${WORK_DIR}/zly.docx")
    run_kalviron(out err rc ${bad_args})
    expect_equal("${bad}: ${err}" "${rc}" "2")
    if(EXISTS "${WORK_DIR}/zly.docx")
        message(FATAL_ERROR "${bad} wrote a file")
    endif()
endforeach()

# A failed generation prints its message, exits 1 and keeps the file there.
sha256_of(before "${cover}")
run_kalviron(out err rc document okladka --project "${db}" --data-zakonczenia 15/03/2026 --out "${cover}")
expect_equal("bad completion date exit" "${rc}" "1")
expect_equal("bad completion date message" "${err}"
             "Niepoprawna data zakończenia prac: '15/03/2026' (oczekiwano dd.mm.rrrr)\n")
run_kalviron(out err rc document spis-tresci --project "${db}" --id 99 --out "${cover}")
expect_equal("missing project exit" "${rc}" "1")
expect_equal("missing project message" "${err}" "Nie znaleziono projektu o ID 99\n")
sha256_of(after "${cover}")
expect_equal("the cover already there" "${after}" "${before}")
run_kalviron(out err rc document okladka --project "${WORK_DIR}/brak.sqlite" --out "${WORK_DIR}/zly.docx")
expect_equal("missing database: ${err}" "${rc}" "1")

# A project whose written location the register does not confirm.
run_kalviron(out err rc project init "${db}" --gml "${base}" --set "zgl_id_obreb=999999_9.0001")
expect_equal("second project: ${err}" "${rc}" "0")
expect_equal("second id" "${out}" "2\n")
run_kalviron(out err rc document okladka --project "${db}" --id 2 --out "${WORK_DIR}/zly.docx")
expect_equal("unconfirmed location exit" "${rc}" "1")
expect_equal("unconfirmed location message" "${err}" "Rejestr TERYT nie zna jednostki ewidencyjnej 999999_9.\n")
if(EXISTS "${WORK_DIR}/zly.docx")
    message(FATAL_ERROR "unconfirmed location wrote a file")
endif()
