# kalviron clip --pipeline and --legacy-landuse: a small drawing run through
# the clip-to-extent pipeline with a DXF extent (the counts in order, the
# label check, the progress on standard error, the result entities read back
# by kalviron changes), the JSON form alone on standard output, an unknown
# mode and the extent errors told with a non-zero exit before anything is
# written, and the older land-use labels of the EGiB sample.
#
#   cmake -DKALVIRON=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P clip_pipeline_command.cmake

file(MAKE_DIRECTORY "${WORK_DIR}")
set(entities "${WORK_DIR}/entities.json")
file(WRITE "${entities}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "gml_local_id": "D1", "points": [[2, 2], [20, 2], [20, 8], [2, 8]], "is_closed": true,
  "gml_attributes": {"numer_dzialki": "0001.7/1"}},
 {"entity_type": "TEXT", "gml_code": "EGDE", "points": [[15, 5]], "text_content": "7/1",
  "gml_attributes": {"label_parent_local_id": "D1"}},
 {"entity_type": "TEXT", "gml_code": "EGBU", "points": [[1, 9]], "text_content": "146201_1.0001.7/1"},
 {"entity_type": "LWPOLYLINE", "layer": "Zakres", "points": [[0, 0], [9, 0], [9, 9]], "is_closed": true}
]}
]=])
# The extent as a DXF drawing: a closed LWPOLYLINE (0, 0)-(10, 10).
set(extent "${WORK_DIR}/extent.dxf")
file(WRITE "${extent}" "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nZAKRES\n90\n4\n70\n1\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n10\n0\n20\n10\n0\nENDSEC\n0\nEOF\n")
set(no_polyline "${WORK_DIR}/lines.dxf")
file(WRITE "${no_polyline}" "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n0\nENDSEC\n0\nEOF\n")

set(stat_keys zachowane usuniete sugestie_etykiet klasouzytki klasouzytki_unplaced klasouzytki_scaled
    klasouzytki_groups klasouzytki_reused_existing przesuniete_etykiety dopasowane_etykiety_powierzchniowe
    usuniete_niepasujace_etykiety usuniete_opisy_konturow_egib odnosniki techniczne_zakresy_pominiete)

# The pipeline with the defaults ("replace").
execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${extent}" --pipeline --out "${WORK_DIR}/out.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(pattern "^")
foreach(key IN LISTS stat_keys)
    string(APPEND pattern "${key}: [0-9]+\n")
endforeach()
string(APPEND pattern "kontrola etykiet: {\"labelled_objects\": 1, \"kept_objects\": 1, \"unlabelled_objects\": 0, ")
if(NOT rc EQUAL 0 OR NOT out MATCHES "${pattern}"
   OR NOT out MATCHES "\nusuniete: 2\n" OR NOT out MATCHES "\nsugestie_etykiet: 1\n"
   OR NOT out MATCHES "\ntechniczne_zakresy_pominiete: 1\n")
    message(FATAL_ERROR "clip --pipeline: exit ${rc}, output:\n${out}\n${err}")
endif()
set(progress "")
foreach(line "5%] Wczytywanie zakresu..." "20%] Przycinanie obiektów..." "40%] Budowanie indeksu etykiet..."
             "50%] Analiza etykiet..." "55%] Rozplecanie etykiet..." "70%] Generowanie klasoużytków..."
             "90%] Kompilowanie wyniku..." "95%] Kontrola kompletnosci etykiet..." "100%] Gotowe.")
    string(APPEND progress "kalviron clip: \\[${line}\n")
endforeach()
string(REPLACE "." "\\." progress "${progress}")
if(NOT err MATCHES "^${progress}$")
    message(FATAL_ERROR "clip --pipeline progress:\n${err}")
endif()
file(READ "${WORK_DIR}/out.json" written)
string(JSON count LENGTH "${written}" entities)
# The cut parcel and its outline, the shortened label, the suggestion, the frame.
string(JSON last_layer GET "${written}" entities 4 layer)
string(JSON short GET "${written}" entities 2 text_content)
string(JSON suggested GET "${written}" entities 3 gml_attributes _clip_suggestion)
if(NOT count EQUAL 5 OR NOT last_layer STREQUAL "Zakres" OR NOT short STREQUAL "7/1" OR NOT suggested STREQUAL "ON")
    message(FATAL_ERROR "clip --pipeline OUT.json:\n${written}")
endif()
execute_process(COMMAND "${KALVIRON}" changes "${WORK_DIR}/out.json" OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "changes of the pipeline's result: exit ${rc}")
endif()

# --json: the document alone, the counts in their order; --no-frame and the
# switches of the stages.
execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${extent}" --pipeline --json --no-frame --mode " OFF "
                        --no-analyze --restore-parcel-labels --out "${WORK_DIR}/unframed.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clip --pipeline --json: exit ${rc}\n${err}")
endif()
# The counts in their order (CMake's JSON reader sorts members, so the text is read).
set(pattern "^{\"stats\": {")
foreach(key IN LISTS stat_keys)
    string(APPEND pattern "\"${key}\": [0-9]+, ")
endforeach()
string(REGEX REPLACE ", $" "}, \"label_check\": {" pattern "${pattern}")
if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "clip --pipeline --json: the counts out of order:\n${out}")
endif()
string(JSON written_count GET "${out}" entities)
string(JSON suggested GET "${out}" stats sugestie_etykiet)
string(JSON labelled GET "${out}" label_check labelled_objects)
if(NOT written_count EQUAL 4 OR NOT suggested EQUAL 1 OR NOT labelled EQUAL 1
   OR err MATCHES "40%|55%|70%" OR NOT err MATCHES "50%\\] Numery dzialek na arkuszu")
    message(FATAL_ERROR "clip --pipeline --json --no-frame:\n${out}\n${err}")
endif()
file(READ "${WORK_DIR}/unframed.json" written)
if(written MATCHES "\"Zakres\"")
    message(FATAL_ERROR "clip --pipeline --no-frame wrote the frame:\n${written}")
endif()

# An unknown mode: refused before the (missing) entity file is read.
execute_process(COMMAND "${KALVIRON}" clip "${WORK_DIR}/missing.json" "${extent}" --pipeline --mode Zamien
                        --out "${WORK_DIR}/none.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err STREQUAL "kalviron clip: Nieznany tryb klasouzytkow: Zamien\n" OR EXISTS "${WORK_DIR}/none.json"
   OR NOT out STREQUAL "")
    message(FATAL_ERROR "clip --pipeline --mode Zamien: exit ${rc}, stderr:\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${extent}" --mode off
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "tylko z --pipeline")
    message(FATAL_ERROR "clip --mode without --pipeline: exit ${rc}, stderr:\n${err}")
endif()

# The extent errors of the pipeline.
execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${WORK_DIR}/missing.dxf" --pipeline --out "${WORK_DIR}/none.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "kalviron clip: Nie można wczytać pliku DXF:\n[^\n]+\n$" OR EXISTS "${WORK_DIR}/none.json"
   OR NOT out STREQUAL "")
    message(FATAL_ERROR "clip --pipeline with a missing extent: exit ${rc}, stderr:\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" clip "${entities}" "${no_polyline}" --pipeline --out "${WORK_DIR}/none.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR EXISTS "${WORK_DIR}/none.json"
   OR NOT err MATCHES "kalviron clip: Nie znaleziono zamkniętej polilinii w pliku zakresu.\nPlik musi zawierać zamkniętą LWPOLYLINE \\(np. ramkę zakresu\\).\n$")
    message(FATAL_ERROR "clip --pipeline without a polyline: exit ${rc}, stderr:\n${err}")
endif()

# A parcel with its land-use rows on a road contour: one land-use label by
# either generator.
set(landuse "${WORK_DIR}/landuse.json")
file(WRITE "${landuse}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "gml_local_id": "D1", "points": [[0, 0], [20, 0], [20, 10], [0, 10]], "is_closed": true,
  "gml_attributes": {"klasouzytki": [{"ofu": "dr"}, {"OFU": "R", "OZU": "R", "OZK": "IVa"}]}},
 {"entity_type": "LWPOLYLINE", "gml_code": "EGUG", "gml_local_id": "U1", "points": [[0, 0], [20, 0], [20, 10], [0, 10]], "is_closed": true,
  "gml_attributes": {"ofu": "dr"}}
]}
]=])
set(wide "${WORK_DIR}/wide.json")
file(WRITE "${wide}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[-5, -5], [50, -5], [50, 50], [-5, 50]], "is_closed": true}
]}
]=])
execute_process(COMMAND "${KALVIRON}" clip "${landuse}" "${wide}" --legacy-landuse --out "${WORK_DIR}/legacy.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(number "-?[0-9.e+-]+")
if(NOT rc EQUAL 0 OR NOT out MATCHES "^etykiety klasoużytków: 1\ndr ${number} ${number} ${number} 1\\.0\n$")
    message(FATAL_ERROR "clip --legacy-landuse: exit ${rc}\n${out}\n${err}")
endif()
file(READ "${WORK_DIR}/legacy.json" written)
string(JSON layer GET "${written}" entities 0 layer)
if(NOT layer STREQUAL "EGIB_KLASOUZYTKI")
    message(FATAL_ERROR "clip --legacy-landuse OUT.json:\n${written}")
endif()
execute_process(COMMAND "${KALVIRON}" clip "${landuse}" "${wide}" --pipeline --json --out "${WORK_DIR}/landuse-out.json"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON made GET "${out}" stats klasouzytki)
file(READ "${WORK_DIR}/landuse-out.json" written)
string(JSON generated GET "${written}" entities 2 gml_attributes _clip_generator_version)
string(JSON text GET "${written}" entities 2 text_content)
if(NOT rc EQUAL 0 OR NOT made EQUAL 1 OR NOT generated STREQUAL "clip-kl-v2" OR NOT text STREQUAL "dr")
    message(FATAL_ERROR "clip --pipeline land-use label: exit ${rc}\n${out}\n${written}")
endif()

# The EGiB sample: the pipeline across the sheet, and the older land-use labels.
set(sample_entities "${WORK_DIR}/dane-EGiB.json")
execute_process(COMMAND "${KALVIRON}" entities "${SAMPLES_DIR}/dane-EGiB.gml" --out "${sample_entities}"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "entities dane-EGiB: exit ${rc}")
endif()
set(sheet "${WORK_DIR}/sheet.json")
file(WRITE "${sheet}" [=[{"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "points": [[8430800, 5723950], [8431100, 5723950], [8431100, 5724120], [8430800, 5724120]], "is_closed": true}
]}
]=])
execute_process(COMMAND "${KALVIRON}" clip "${sample_entities}" "${sheet}" --pipeline --json
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON kept GET "${out}" stats zachowane)
if(NOT rc EQUAL 0 OR kept LESS 10)
    message(FATAL_ERROR "clip --pipeline dane-EGiB: exit ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" clip "${sample_entities}" "${sheet}" --legacy-landuse
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^etykiety klasoużytków: [0-9]+\n")
    message(FATAL_ERROR "clip --legacy-landuse dane-EGiB: exit ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND "${KALVIRON}" clip "${sample_entities}" "${sheet}" --legacy-landuse --json
                OUTPUT_VARIABLE json_out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON labels LENGTH "${json_out}" labels)
string(REGEX MATCH "^etykiety klasoużytków: ([0-9]+)" head "${out}")
if(NOT rc EQUAL 0 OR NOT labels EQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "clip --legacy-landuse --json dane-EGiB: exit ${rc}\n${json_out}\n${err}")
endif()
