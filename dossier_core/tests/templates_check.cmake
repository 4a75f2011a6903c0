# The Word templates packed from their sources: the same bytes whatever the
# time and the time zone of the build, as shipped in szablony/operat/, with
# the entries in their fixed order and time; a source that cannot be read
# fails the step and leaves the template already there as it was.
#
#   cmake -DPACK=... -DPYTHON3=... -DTEMPLATES=... -DSHIPPED=... -DWORK_DIR=... -P templates_check.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(expect_equal what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        message(FATAL_ERROR "${what}: '${actual}', expected '${expected}'")
    endif()
endfunction()

foreach(name okladka spis_tresci)
    foreach(zone UTC Pacific/Kiritimati America/Adak)
        string(REPLACE "/" "_" tag "${zone}")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TZ=${zone}" "${PACK}" "${WORK_DIR}/${name}_${tag}.docx"
                                "${TEMPLATES}/common" "${TEMPLATES}/${name}.xml"
                        RESULT_VARIABLE rc ERROR_VARIABLE err)
        expect_equal("pack ${name} in ${zone}: ${err}" "${rc}" "0")
        file(SHA256 "${WORK_DIR}/${name}_${tag}.docx" digest)
        file(SHA256 "${SHIPPED}/${name}.docx" shipped)
        expect_equal("${name} packed in ${zone}" "${digest}" "${shipped}")
    endforeach()
    execute_process(COMMAND "${PYTHON3}" -c
        "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(';'.join('%s@%s@%d' % (i.filename, '-'.join(map(str, i.date_time)), i.compress_type) for i in z.infolist()))"
        "${SHIPPED}/${name}.docx"
        OUTPUT_VARIABLE entries RESULT_VARIABLE rc)
    expect_equal("entries of ${name}.docx" "${entries}"
        "[Content_Types].xml@2026-1-1-0-0-0@8;_rels/.rels@2026-1-1-0-0-0@8;word/document.xml@2026-1-1-0-0-0@8;word/_rels/document.xml.rels@2026-1-1-0-0-0@8;word/styles.xml@2026-1-1-0-0-0@8\n")
endforeach()

set(kept "${WORK_DIR}/okladka_UTC.docx")
file(SHA256 "${kept}" before)
execute_process(COMMAND "${PACK}" "${kept}" "${TEMPLATES}/common" "${WORK_DIR}/brak.xml"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
expect_equal("missing source exit" "${rc}" "1")
if(NOT err MATCHES "brak.xml")
    message(FATAL_ERROR "missing source message: '${err}'")
endif()
file(SHA256 "${kept}" after)
expect_equal("the template already there" "${after}" "${before}")
file(GLOB leftovers "${WORK_DIR}/*.part")
expect_equal("leftover files" "${leftovers}" "")
