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
expect_equal("completion date over the document date" "${err}"
             "kalviron document okladka: wydrukowano datę 15.03.2026, datę zakończenia prac z --data-zakonczenia, a nie --data-dokumentu 01.02.2026 (data zakończenia prac ma pierwszeństwo)\n")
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

# The document date in both forms, one or two digits for day and month,
# printed as dd.mm.rrrr.
foreach(date "2023-02-01" "1.2.2023" "01.02.2023" "2023-2-1")
    run_kalviron(out err rc document okladka --project "${db}" --data-dokumentu "${date}"
                 --out "${WORK_DIR}/okladka-data.docx")
    expect_equal("document date ${date}: ${err}" "${rc}" "0")
    expect_texts("document date ${date}" "${WORK_DIR}/okladka-data.docx" "Przykładowo, dnia 01.02.2023")
endforeach()
# Anything else is refused before anything is read: no calendar date, a
# two-digit year, another form, no such month; by every kind that prints a date.
set(forms "podaj datę z kalendarza w postaci dd.mm.rrrr albo rrrr-mm-dd (dzień i miesiąc jedną lub dwiema cyframi, rok czterema)")
foreach(kind okladka spis-tresci wzde-punkty)
    foreach(date "jutro" "31.02.2023" "29.02.2023" "01.02.23" "2023/02/01" "1.13.2023")
        run_kalviron(out err rc document ${kind} --project "${db}" --dzialki 1 --data-dokumentu "${date}"
                     --out "${WORK_DIR}/zly.docx")
        expect_equal("${kind} --data-dokumentu '${date}' exit" "${rc}" "2")
        expect_equal("${kind} --data-dokumentu '${date}'" "${err}"
                     "kalviron document ${kind}: --data-dokumentu: niepoprawna data '${date}'; ${forms}\n")
        if(EXISTS "${WORK_DIR}/zly.docx")
            message(FATAL_ERROR "--data-dokumentu '${date}' wrote a file")
        endif()
    endforeach()
endforeach()
# The last day of February of a leap year is a date.
run_kalviron(out err rc document okladka --project "${db}" --data-dokumentu 29.02.2024
             --out "${WORK_DIR}/okladka-data.docx")
expect_equal("29.02.2024: ${err}" "${rc}" "0")
expect_texts("29.02.2024" "${WORK_DIR}/okladka-data.docx" "Przykładowo, dnia 29.02.2024")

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

# A completion date that is none: the sentence of the date, then the
# option's, exit 2, the file there kept.
sha256_of(before "${cover}")
run_kalviron(out err rc document okladka --project "${db}" --data-zakonczenia 15/03/2026 --out "${cover}")
expect_equal("bad completion date exit" "${rc}" "2")
expect_equal("bad completion date message" "${err}"
             "kalviron document okladka: Niepoprawna data zakończenia prac: '15/03/2026' (oczekiwano dd.mm.rrrr)\n--data-zakonczenia: niepoprawna data '15/03/2026'; ${forms}\n")
# A failed generation prints its message, exits 1 and keeps the file there.
run_kalviron(out err rc document spis-tresci --project "${db}" --id 99 --out "${cover}")
expect_equal("missing project exit" "${rc}" "1")
expect_equal("missing project message" "${err}" "Nie znaleziono projektu o ID 99\nW bazie ${db} nie ma projektu o tym id; jej projekty wypisuje kalviron project list ${db}.\n")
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
