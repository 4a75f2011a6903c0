# The summary of each kind of `kalviron document`, as its row of the table of
# document types gives it: `document --help` lists the kinds registered, in
# the order of their names, each with its summary, and nothing else between
# its text and its options; `document KIND --help` prints the kind's synopsis
# and then its summary.  A kind the help does not list, one it lists beside
# these, and a summary other than the one below fail.
#
#   cmake -DKALVIRON=... -P document_types_command.cmake

cmake_minimum_required(VERSION 3.25)

# The kinds, in the order of their names, and the summary of each.
set(kinds
    okladka spis-tresci sprawozdanie wykaz-egib wykaz-gruntowy wykaz-szczegolow wzde-budynek
    wzde-budynek-rysunek wzde-dzialka-rysunek wzde-dzialki wzde-podzial-rysunek wzde-punkty
    wzde-punkty-multi)
set(summary_okladka "okładka operatu (strona tytułowa) projektu, plik docx")
set(summary_spis-tresci "spis treści operatu projektu, plik docx")
set(summary_sprawozdanie
    "sprawozdanie techniczne z danych REPORT.json, plik docx; --check-map: kontrola mapy porównania")
set(summary_wykaz-egib
    "wykaz współrzędnych punktów granicznych EGiB (z zapisanego wykazu zmian, z mapowania albo z kategorii), plik docx")
set(summary_wykaz-gruntowy
    "wykaz zmian gruntowych: jeden skoroszyt xlsx na grupę działek (podział albo grupa ogólna), bez daty dokumentu")
set(summary_wykaz-szczegolow "wykaz współrzędnych szczegółów terenowych projektu, plik docx")
set(summary_wzde-budynek "wykaz zmian danych ewidencyjnych jednego budynku, plik docx")
set(summary_wzde-budynek-rysunek "wykaz zmian danych budynku z rekordu zmiany edytora rysunku, plik docx")
set(summary_wzde-dzialka-rysunek "wykaz zmian danych działki z rekordu zmiany edytora rysunku, plik docx")
set(summary_wzde-dzialki "wykaz zmian danych ewidencyjnych wybranych działek, plik docx")
set(summary_wzde-podzial-rysunek "wykaz zmian danych przy podziale działki z rekordów rysunku, plik docx")
set(summary_wzde-punkty "wykaz zmian danych punktów granicznych jednej działki, plik docx")
set(summary_wzde-punkty-multi "wykazy zmian danych punktów granicznych kilku działek, jeden plik docx na działkę")

execute_process(COMMAND "${KALVIRON}" document --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kalviron document --help: exit ${rc}")
endif()
set(listing "")
foreach(kind IN LISTS kinds)
    string(APPEND listing "  ${kind}\n      ${summary_${kind}}\n")
endforeach()
# The kinds right before the options, and no other kind line above them.
string(FIND "${help}" "\n${listing}\nOpcje:\n" at)
if(at LESS 0)
    message(FATAL_ERROR "kalviron document --help does not list the kinds as\n${listing}\nbut:\n${help}")
endif()
string(SUBSTRING "${help}" 0 ${at} above)
string(REPLACE ";" "," above "${above}")
if(above MATCHES "\n  [a-z][a-z-]*\n      [^\n]*$")
    message(FATAL_ERROR "kalviron document --help lists a kind beside the known ones:\n${help}")
endif()

foreach(kind IN LISTS kinds)
    execute_process(COMMAND "${KALVIRON}" document ${kind} --help OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "kalviron document ${kind} --help: exit ${rc}\n${out}")
    endif()
    string(FIND "${out}" "\n" end_of_synopsis)
    string(SUBSTRING "${out}" 0 ${end_of_synopsis} synopsis)
    string(FIND "${out}" "\n\n${summary_${kind}}\n" at)
    if(NOT synopsis MATCHES "^Użycie: kalviron document ${kind} " OR NOT at EQUAL end_of_synopsis)
        message(FATAL_ERROR "kalviron document ${kind} --help: not its synopsis and then the summary "
                            "'${summary_${kind}}':\n${out}")
    endif()
endforeach()
