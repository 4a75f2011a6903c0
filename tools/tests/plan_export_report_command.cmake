# kalviron plan --project --base: the questions of the differential export
# and of the technical report on a project seeded by `kalviron project init`
# from the EGiB sample (809/2 its subject parcel), over the sample's entities
# with a boundary point of 809/2 moved.  The base file's options are the
# three samples beside it, labelled with their size and registers; a
# per-register answer naming the EGiB file for GESUT is refused; every
# question answered gives the EGiB register alone and settings with the
# subject parcel, with which `kalviron export-diff --choices` writes an EGiB
# file valid against the register schema (checked by xmllint).
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P plan_export_report_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/projekt")

cmake_minimum_required(VERSION 3.25)
cmake_policy(SET CMP0054 NEW)
include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")

function(expect_match what text regex)
    if(NOT "${text}" MATCHES "${regex}")
        message(FATAL_ERROR "${what}: '${text}' does not match '${regex}'")
    endif()
endfunction()

# A coordinate moved by whole centimetres, written with two decimals.
function(moved_coordinate out_var text moved_cm)
    string(REGEX MATCH "^([0-9]+)\\.?([0-9]*)$" ok "${text}")
    if(NOT ok)
        message(FATAL_ERROR "coordinate '${text}' is no plain number")
    endif()
    set(whole "${CMAKE_MATCH_1}")
    string(SUBSTRING "${CMAKE_MATCH_2}000" 0 3 thousandths)
    string(REGEX REPLACE "^0+([0-9])" "\\1" thousandths "${thousandths}")
    math(EXPR cm "${whole} * 100 + (${thousandths} + 5) / 10 + ${moved_cm}")
    math(EXPR whole "${cm} / 100")
    math(EXPR frac "${cm} % 100")
    if(frac LESS 10)
        set(frac "0${frac}")
    endif()
    set(${out_var} "${whole}.${frac}" PARENT_SCOPE)
endfunction()

find_program(XMLLINT xmllint REQUIRED)
set(samples "${SAMPLES_DIR}")
set(base "${samples}/dane-EGiB.gml")
set(db "${WORK_DIR}/projekt.sqlite")

run_kalviron(out err rc entities "${base}" --out "${WORK_DIR}/entities.json")
expect_equal("entities: exit code" "${rc}" 0)
run_kalviron(out err rc project init "${db}" --gml "${base}" --subject 809/2 --folder "${WORK_DIR}/projekt")
expect_equal("project init: exit code" "${rc}" 0)
file(READ "${WORK_DIR}/entities.json" json)

# The fourth vertex of parcel 061304_5.0012.809/2, its boundary point, and
# every entity drawn through that point, moved 0.5 m east.
string(JSON count LENGTH "${json}" entities)
math(EXPR last "${count} - 1")
set(parcel "")
foreach(i RANGE ${last})
    string(JSON code GET "${json}" entities ${i} gml_code)
    string(JSON type GET "${json}" entities ${i} entity_type)
    if(code STREQUAL "EGDE" AND type STREQUAL "LWPOLYLINE")
        string(JSON number ERROR_VARIABLE missing GET "${json}" entities ${i} gml_attributes numer_dzialki)
        if(number STREQUAL "061304_5.0012.809/2")
            set(parcel ${i})
            break()
        endif()
    endif()
endforeach()
if(parcel STREQUAL "")
    message(FATAL_ERROR "no parcel 809/2 in the sample")
endif()
string(JSON vx GET "${json}" entities ${parcel} points 3 0)
string(JSON vy GET "${json}" entities ${parcel} points 3 1)
moved_coordinate(vx_moved "${vx}" 50)
set(edited "${json}")
set(moved_codes "")
foreach(i RANGE ${last})
    string(JSON points ERROR_VARIABLE no_points GET "${json}" entities ${i} points)
    if(no_points OR NOT points MATCHES "${vy}")
        continue()
    endif()
    string(JSON n LENGTH "${points}")
    if(n EQUAL 0)
        continue()
    endif()
    math(EXPR last_point "${n} - 1")
    foreach(k RANGE ${last_point})
        string(JSON x GET "${points}" ${k} 0)
        string(JSON y GET "${points}" ${k} 1)
        if(x STREQUAL vx AND y STREQUAL vy)
            string(JSON edited SET "${edited}" entities ${i} points ${k} 0 "${vx_moved}")
            string(JSON edited SET "${edited}" entities ${i} gml_status "\"modified\"")
            string(JSON code GET "${json}" entities ${i} gml_code)
            list(APPEND moved_codes "${code}")
        endif()
    endforeach()
endforeach()
if(NOT "EGPG" IN_LIST moved_codes)
    message(FATAL_ERROR "no boundary point at the vertex of 809/2: ${moved_codes}")
endif()
file(WRITE "${WORK_DIR}/edited.json" "${edited}")

# The plan with both steps' questions: open ones stop the settings.
run_kalviron(plan err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${base}" --json)
expect_equal("plan: exit code" "${rc}" 1)
expect_match("plan: open question" "${err}" "(^|\n)Otwarta decyzja (gml|spr)_[a-z_]+\n")
string(JSON source_step GET "${plan}" decisions gml_zrodlo step)
expect_equal("plan: source step" "${source_step}" "gml_roznicowy")
string(JSON report_step GET "${plan}" decisions spr_opis_prac step)
expect_equal("plan: report step" "${report_step}" "sprawozdanie")

# The base file's options: the three samples beside it, each with its own register.
string(JSON options LENGTH "${plan}" decisions gml_zrodlo options)
expect_equal("source: options" "${options}" 3)
# (Their order is the newest issue first: the samples' own times decide it.)
set(expected_labels "dane-BDOT500.gml|335|BDOT500" "dane-EGiB.gml|525|EGIB" "dane-GESUT.gml|325|GESUT")
set(egib_candidate "")
set(seen "")
foreach(k RANGE 2)
    string(JSON value GET "${plan}" decisions gml_zrodlo options ${k} value)
    string(JSON label GET "${plan}" decisions gml_zrodlo options ${k} label)
    get_filename_component(name "${value}" NAME)
    expect_equal("source option ${k}" "${value}" "${samples}/${name}")
    set(expected "")
    foreach(entry IN LISTS expected_labels)
        if(entry MATCHES "^${name}\\|")
            set(expected "${entry}")
        endif()
    endforeach()
    if(expected STREQUAL "" OR name IN_LIST seen)
        message(FATAL_ERROR "source option ${k}: unexpected or repeated file ${value}")
    endif()
    list(APPEND seen "${name}")
    string(REPLACE "|" ";" expected "${expected}")
    list(GET expected 1 kb)
    list(GET expected 2 register)
    string(LENGTH "${value}" value_length)
    string(SUBSTRING "${label}" 0 ${value_length} label_path)
    string(SUBSTRING "${label}" ${value_length} -1 label_rest)
    expect_equal("source label ${k}: path" "${label_path}" "${value}")
    expect_match("source label ${k}" "${label_rest}"
                 "^ \\(${kb} kB, [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9], bazy: ${register}\\)$")
    if(name STREQUAL "dane-EGiB.gml")
        set(egib_candidate "${value}")
    endif()
endforeach()

# GESUT named in the EGiB file is refused with the file's name.
file(WRITE "${WORK_DIR}/gesut.json" "{\"gml_zrodlo\": \"GESUT=${egib_candidate}\"}")
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${base}"
             --answers "${WORK_DIR}/gesut.json")
expect_equal("GESUT answer: exit code" "${rc}" 1)
expect_match("GESUT answer" "${err}" "kalviron plan: gml_zrodlo: GESUT: plik dane-EGiB.gml nie ma obiektow tej bazy.\n")

# Every question answered: "zalecane" where a value is recommended, else the
# EGiB file, "domyslne", a date, "ogolne", "brak" or the first option.
string(JSON count LENGTH "${plan}" decisions)
math(EXPR last "${count} - 1")
set(answers "{")
set(separator "")
foreach(i RANGE ${last})
    string(JSON id MEMBER "${plan}" decisions ${i})
    string(JSON status GET "${plan}" decisions "${id}" status)
    if(NOT status STREQUAL "open")
        continue()
    endif()
    string(JSON kind GET "${plan}" decisions "${id}" kind)
    string(JSON recommended_type TYPE "${plan}" decisions "${id}" recommended)
    if(NOT recommended_type STREQUAL "NULL")
        set(answer "zalecane")
    elseif(id STREQUAL "gml_zrodlo")
        set(answer "${egib_candidate}")
    elseif(kind STREQUAL "subset")
        set(answer "domyslne")
    elseif(kind STREQUAL "date")
        set(answer "15.12.2026")
    elseif(id STREQUAL "spr_osnowa")
        set(answer "ogolne")
    elseif(kind STREQUAL "text")
        set(answer "brak")
    else()
        string(JSON answer GET "${plan}" decisions "${id}" options 0 value)
    endif()
    string(APPEND answers "${separator}\"${id}\": \"${answer}\"")
    set(separator ", ")
endforeach()
string(APPEND answers "}")
file(WRITE "${WORK_DIR}/answers.json" "${answers}")
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${base}"
             --answers "${WORK_DIR}/answers.json" --settings "${WORK_DIR}/settings.json")
expect_equal("answered: exit code (${err})" "${rc}" 0)
set(out_answered "${out}")
expect_match("answered: no open question" "${out}" "\nOtwarte pytania: 0\n")
expect_match("answered: export arguments" "${out}" "\nEksport różnicowy: --mode [a-z_]+ --registers EGIB ${base}\n")
string(REGEX MATCH "\nEksport różnicowy: --mode ([a-z_]+) " found "${out}")
set(mode "${CMAKE_MATCH_1}")
expect_match("answered: report data" "${out}" "\nDane sprawozdania:\n(  [^\n]*\n)*  data_pomiaru: 15\\.12\\.2026\n")
expect_match("answered: report remarks" "${out}" "\nUwagi sprawozdania: [0-9]+\n")
file(READ "${WORK_DIR}/settings.json" settings)
string(JSON subjects GET "${settings}" dzialki_przedmiotowe)
string(JSON subject_count LENGTH "${settings}" dzialki_przedmiotowe)
expect_equal("settings: subject parcels" "${subject_count}" 1)
string(JSON subject GET "${settings}" dzialki_przedmiotowe 0)
expect_equal("settings: subject parcel" "${subject}" "809/2")
foreach(refused tryb bazy source_gml_path)
    string(JSON value ERROR_VARIABLE absent GET "${settings}" ${refused})
    if(NOT absent)
        message(FATAL_ERROR "settings: '${refused}' is written, yet --choices refuses it")
    endif()
endforeach()

# The differential export with those settings and arguments.
file(MAKE_DIRECTORY "${WORK_DIR}/out")
run_kalviron(out err rc export-diff "${WORK_DIR}/edited.json" "${base}" "${WORK_DIR}/out" wynik --mode "${mode}"
             --registers EGIB --choices "${WORK_DIR}/settings.json" --xsd-dir "${SCHEMAS_DIR}/registers"
             --catalog "${SCHEMAS_DIR}/ogc/catalog.xml")
expect_equal("export-diff: exit code (${out}${err})" "${rc}" 0)
file(GLOB written "${WORK_DIR}/out/*.gml")
expect_equal("export-diff: files" "${written}" "${WORK_DIR}/out/wynik-EGiB.gml")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XML_CATALOG_FILES=${SCHEMAS_DIR}/ogc/catalog.xml"
                        "${XMLLINT}" --noout --nonet --schema "${SCHEMAS_DIR}/registers/EGIB.XSD"
                        "${WORK_DIR}/out/wynik-EGiB.gml"
                OUTPUT_VARIABLE lint_out ERROR_VARIABLE lint_err RESULT_VARIABLE lint_rc)
expect_equal("xmllint (${lint_err})" "${lint_rc}" 0)

# Bad arguments exit 2; a project that is not there is named.
foreach(bad "--base;${base}" "--project;${db}" "--settings;${WORK_DIR}/s.json" "--project;${db};--base;${base};--id;x"
            "--id;1;--base;${base}")
    run_kalviron(out err rc plan "${WORK_DIR}/edited.json" ${bad})
    expect_equal("bad arguments ${bad}: exit code" "${rc}" 2)
endforeach()
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${WORK_DIR}/brak.sqlite" --base "${base}")
expect_equal("missing project: exit code" "${rc}" 1)
expect_match("missing project" "${err}" "kalviron plan: nie ma pliku bazy projektu ${WORK_DIR}/brak.sqlite\n")
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --id 99 --base "${base}")
expect_equal("unknown project: exit code" "${rc}" 1)
expect_match("unknown project" "${err}" "w bazie [^\n]* nie ma projektu o id 99\n")

# Two subject parcels of one number (809/2 also in another precinct) are two
# parcels for the report, and one number for the export's subject parcels.
expect_match("answered: one subject parcel" "${out_answered}" "\n  liczba_przedmiotowych: 1\n")
find_program(PYTHON3 python3 REQUIRED)
execute_process(COMMAND "${PYTHON3}" -c
                        "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n(p,) = c.execute('select projekt_id from dzialki where czy_przedmiotowa = 1').fetchone()\nc.execute(\"insert into dzialki (projekt_id, czy_przedmiotowa, numer_dzialki, identyfikator_pelny) values (?, 1, '809/2', '061304_5.0013.809/2')\", (p,))\nc.commit()\n"
                        "${db}"
                RESULT_VARIABLE py_rc ERROR_VARIABLE py_err)
expect_equal("second subject parcel row (${py_err})" "${py_rc}" 0)
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${base}"
             --answers "${WORK_DIR}/answers.json" --settings "${WORK_DIR}/settings2.json")
expect_equal("two subject rows: exit code (${err})" "${rc}" 0)
expect_match("two subject rows: report count" "${out}" "\n  liczba_przedmiotowych: 2\n")
file(READ "${WORK_DIR}/settings2.json" settings2)
string(JSON subject_count2 LENGTH "${settings2}" dzialki_przedmiotowe)
expect_equal("two subject rows: subject numbers" "${subject_count2}" 1)

# The answer to the base-file question decides the file the export is
# analysed against and made from: a newer copy in the project folder, named
# alone or per register, is the SOURCE.gml of export-diff.
set(newer "${WORK_DIR}/projekt/DANE-nowy.gml")
file(COPY_FILE "${base}" "${newer}")
file(READ "${WORK_DIR}/answers.json" answers)
foreach(chosen "${newer}" "egib = ${newer}")
    string(JSON chosen_answers SET "${answers}" gml_zrodlo "\"${chosen}\"")
    file(WRITE "${WORK_DIR}/chosen.json" "${chosen_answers}")
    run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${base}"
                 --answers "${WORK_DIR}/chosen.json")
    expect_equal("chosen source '${chosen}': exit code (${err})" "${rc}" 0)
    expect_match("chosen source '${chosen}'" "${out}"
                 "\nEksport różnicowy: --mode [a-z_]+ --registers EGIB ${newer}\n")
endforeach()

# An answers file that leaves a question open writes no settings and exits 1.
string(JSON open_answers REMOVE "${answers}" gml_zrodlo)
file(WRITE "${WORK_DIR}/open.json" "${open_answers}")
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${base}"
             --answers "${WORK_DIR}/open.json" --settings "${WORK_DIR}/open-settings.json")
expect_equal("question left open: exit code" "${rc}" 1)
expect_match("question left open" "${err}" "(^|\n)Otwarta decyzja gml_zrodlo\n")
if(EXISTS "${WORK_DIR}/open-settings.json" OR out MATCHES "Eksport różnicowy:")
    message(FATAL_ERROR "question left open: settings written or export arguments printed\n${out}")
endif()

# A base file that is not there, or that cannot be read whole, is refused
# with the reader's reason.
file(READ "${base}" base_text)
string(LENGTH "${base_text}" base_length)
math(EXPR half "${base_length} / 2")
string(SUBSTRING "${base_text}" 0 ${half} truncated)
file(WRITE "${WORK_DIR}/obciety.gml" "${truncated}")
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${WORK_DIR}/brak.gml")
expect_equal("missing base: exit code" "${rc}" 1)
expect_match("missing base" "${err}" "kalviron plan: --base: nie ma pliku GML ${WORK_DIR}/brak.gml\n")
run_kalviron(out err rc plan "${WORK_DIR}/edited.json" --project "${db}" --base "${WORK_DIR}/obciety.gml")
expect_equal("truncated base: exit code" "${rc}" 1)
expect_match("truncated base" "${err}"
             "kalviron plan: --base: nie odczytano w całości pliku GML ${WORK_DIR}/obciety.gml \\([^\n]*XML[^\n]*\\)\n")
