# kalviron demo replaces what it finds in its output folder, so it writes
# only into a new or empty folder (which it marks as its own with the file
# .kalviron-demo) or one holding that mark.  A folder holding a user's
# project, a folder of an earlier demo without the mark and a path that is a
# file are refused before anything is written: every file stays as it was.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DWORK_DIR=... -P demo_folder_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")

set(user "${WORK_DIR}/praca")
file(MAKE_DIRECTORY "${user}/operat/wygenerowane" "${user}/dokumenty")
file(WRITE "${user}/projekt.sqlite" "baza projektu użytkownika\n")
file(WRITE "${user}/operat/wygenerowane/Lista A.docx" "dokument operatu\n")
file(WRITE "${user}/dokumenty/notatka.txt" "notatka\n")
set(hidden "${WORK_DIR}/ukryty")
file(WRITE "${hidden}/.notatki" "jedyny, ukryty plik\n")
set(plain "${WORK_DIR}/plik")
file(WRITE "${plain}" "zwykły plik\n")

function(listing out_var)
    file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
    list(SORT files)
    set(digests "")
    foreach(name IN LISTS files)
        if(IS_DIRECTORY "${WORK_DIR}/${name}")
            list(APPEND digests "${name}/")
        else()
            file(SHA256 "${WORK_DIR}/${name}" digest)
            list(APPEND digests "${name}=${digest}")
        endif()
    endforeach()
    set(${out_var} "${digests}" PARENT_SCOPE)
endfunction()

listing(before)
set(refusal "nie jest pusty i nie jest folderem dema (brak pliku .kalviron-demo); nic w nim nie zmieniono: podaj pusty lub nowy folder")
set(said_user "folder ${user} ${refusal}")
set(said_hidden "folder ${hidden} ${refusal}")
set(said_plain "${plain} nie jest folderem: podaj pusty lub nowy folder")
foreach(case user hidden plain)
    set(folder "${${case}}")
    set(message "${said_${case}}")
    run_kalviron(out err rc demo "${SOURCE_DIR}/examples" "${folder}")
    expect_equal("demo into ${folder}: exit (${out}${err})" "${rc}" "1")
    expect_equal("demo into ${folder}: the standard output" "${out}" "")
    string(FIND "${err}" "kalviron demo: ${message}\n" said)
    if(said EQUAL -1)
        message(FATAL_ERROR "demo into ${folder} did not name the folder and what to give:\n${err}")
    endif()
    listing(after)
    expect_equal("demo into ${folder}: the files" "${after}" "${before}")
endforeach()
