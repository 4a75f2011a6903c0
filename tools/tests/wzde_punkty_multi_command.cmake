# kalviron document wzde-punkty-multi end to end: a project seeded by
# kalviron project init from a copy of the EGiB sample, its new state a copy
# in which one boundary point shared by two parcels lies 0.30 m further in x
# and in y (the point and both rings), mapped by kalviron point-mapping.
# One document per chosen parcel, the moved point the only red row in both,
# row counts as my own reading of the stored points gives them; the lists
# read back by python-docx and converted to PDF (wzde_points_check.py);
# a stale mapping, a missing project and bad arguments.
#
#   cmake -DKALVIRON=... -DSOURCE_DIR=... -DSAMPLES_DIR=... -DSCHEMAS_DIR=... -DWORK_DIR=... -P wzde_punkty_multi_command.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/command_helpers.cmake")
# python3-docx is a Debian package: it serves the system interpreter.
find_program(PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PYTHON3)
    find_program(PYTHON3 python3 REQUIRED)
endif()

function(expect_contains what text part)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${what}: '${part}' not in '${text}'")
    endif()
endfunction()

function(python out_var script)
    execute_process(COMMAND "${PYTHON3}" -c "${script}" ${ARGN}
                    OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err)
    expect_equal("python: ${err}" "${rc}" "0")
    string(STRIP "${out}" out)
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

set(base "${WORK_DIR}/stan.gml")
file(COPY_FILE "${SAMPLES_DIR}/dane-EGiB.gml" "${base}")
run_kalviron(out err rc project init "${WORK_DIR}/baza.sqlite" --gml "${base}" --folder "${WORK_DIR}/operat0")
expect_equal("project init (base): ${err}" "${rc}" "0")

# Two parcels sharing a boundary point, by my own reading of the stored
# points; the copy with that point moved wherever its pair of coordinates
# stands in the file.
set(moved "${WORK_DIR}/stan_nowy.gml")
python(chosen [=[
import json, re, sqlite3, sys
from decimal import Decimal
c = sqlite3.connect(sys.argv[1])
rows = c.execute("select id, numer_dzialki, punkty_graniczne_json from dzialki order by id").fetchall()
owners = {}
for pid, numer, text in rows:
    for p in json.loads(text or "[]"):
        owners.setdefault((str(p["x"]), str(p["y"])), set()).add(pid)
text = open(sys.argv[2], encoding="utf-8").read()
for (x, y), ids in sorted(owners.items()):
    if len(ids) < 2:
        continue
    pattern = re.compile(r"(?<![\d.])" + re.escape(x) + r"(\s+)" + re.escape(y) + r"(?![\d.])")
    if len(pattern.findall(text)) < 3:
        continue
    nx, ny = Decimal(x) + Decimal("0.30"), Decimal(y) + Decimal("0.30")
    open(sys.argv[3], "w", encoding="utf-8").write(pattern.sub(lambda m: "%s%s%s" % (nx, m.group(1), ny), text))
    a, b = sorted(ids)[:2]
    print("%d,%d %s %s" % (a, b, nx, ny))
    break
]=] "${WORK_DIR}/baza.sqlite" "${base}" "${moved}")
string(REGEX MATCHALL "[^ ]+" chosen_parts "${chosen}")
list(LENGTH chosen_parts parts)
expect_equal("a shared point found" "${parts}" "3")
list(GET chosen_parts 0 ids)
list(GET chosen_parts 1 moved_x)
list(GET chosen_parts 2 moved_y)

set(db "${WORK_DIR}/projekt.sqlite")
run_kalviron(out err rc project init "${db}" --gml "${base}" --stan-nowy "${moved}" --folder "${WORK_DIR}/operat")
expect_equal("project init: ${err}" "${rc}" "0")

# The automatic mapping: the moved point alone is modified.
set(mapping "${WORK_DIR}/mapowanie.json")
run_kalviron(out err rc point-mapping --project "${db}" --dzialki "${ids}" --out "${mapping}")
expect_equal("point-mapping: ${err}" "${rc}" "0")
expect_contains("one modified point" "${out}" "wydarzenia: match=")
expect_contains("one modified point" "${out}" " modified=1 deleted=0 new=0 ")

# The change lists of both parcels from that mapping.
set(outdir "${WORK_DIR}/dokumenty")
run_kalviron(out err rc document wzde-punkty-multi --project "${db}" --dzialki "${ids}" --mapping "${mapping}"
             --out-dir "${outdir}" --json --mimo-brakow)
expect_equal("wzde-punkty-multi: ${err}" "${rc}" "0")
expect_contains("closing line" "${err}" "[MULTI WZDE] Wygenerowano 2 dokumentów WZDE")
file(WRITE "${WORK_DIR}/wynik.json" "${out}")
python(documents [=[
import json, os, sqlite3, sys
printed = json.load(open(sys.argv[1], encoding="utf-8"))
outdir, db = sys.argv[2], sys.argv[3]
ids = [int(i) for i in sys.argv[4].split(",")]
moved = (sys.argv[5], sys.argv[6])
assert [d["dzialka_id"] for d in printed] == ids, printed
assert [d["plik"] for d in printed] == ["wzde_punkty_%d.docx" % i for i in ids]
c = sqlite3.connect(db)
signature = json.load(open(sys.argv[7], encoding="utf-8"))["source_signature"]
args = []
for d in printed:
    meta = d["metadane"]
    assert meta["source_signature"] == signature
    stored = json.loads(c.execute("select punkty_graniczne_json from dzialki where id = ?", (d["dzialka_id"],)).fetchone()[0])
    if len(stored) > 1 and (str(stored[0]["x"]), str(stored[0]["y"])) == (str(stored[-1]["x"]), str(stored[-1]["y"])):
        stored = stored[:-1]
    kinds = [e["typ"] for e in meta["mapowanie_punktow"]]
    assert len(kinds) == len(stored), (kinds, len(stored))
    assert kinds.count("modified") == 1 and kinds.count("match") == len(stored) - 1, kinds
    changed = [e for e in meta["mapowanie_punktow"] if e["typ"] == "modified"][0]
    assert changed["zmienione_atrybuty"] == ["x", "y"], changed
    new_point = meta["punkty_nowe"][changed["idx_now"]]
    assert (str(new_point["x"]), str(new_point["y"])) == moved, new_point
    path = os.path.join(outdir, d["plik"])
    meta_path = path + ".json"
    json.dump(meta, open(meta_path, "w", encoding="utf-8"), ensure_ascii=False)
    args += [path, meta_path]
    # My own reading of the last table: exactly one row with red runs,
    # holding the moved coordinates.
    import docx
    table = docx.Document(path).tables[-1]
    assert len(table.rows) == 2 + len(stored), len(table.rows)
    red_rows = []
    for row in table.rows[2:]:
        if any(r.font.color.type is not None and str(r.font.color.rgb) == "FF0000"
               for cell in row.cells for p in cell.paragraphs for r in p.runs):
            red_rows.append([cell.text for cell in row.cells])
    assert len(red_rows) == 1, red_rows
    assert moved[0] in red_rows[0][12] and moved[1] in red_rows[0][13], red_rows
print(" ".join(args))
]=] "${WORK_DIR}/wynik.json" "${outdir}" "${db}" "${ids}" "${moved_x}" "${moved_y}" "${mapping}")
separate_arguments(check_args UNIX_COMMAND "${documents}")
execute_process(COMMAND "${PYTHON3}" "${SOURCE_DIR}/dossier_core/tests/wzde_points_check.py" check
                        "${WORK_DIR}/pdf" ${check_args}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect_equal("wzde_points_check: ${out} ${err}" "${rc}" "0")

# Without --out-dir the files go to the current folder; a parcel listed twice
# gets a numbered second file (the mapping, made for both parcels, still fits).
string(REGEX MATCH "^[0-9]+" first "${ids}")
file(MAKE_DIRECTORY "${WORK_DIR}/tutaj")
execute_process(COMMAND "${KALVIRON}" document wzde-punkty-multi --project "${db}" --dzialki "${first},${first}"
                        --mapping "${mapping}" --mimo-brakow
                WORKING_DIRECTORY "${WORK_DIR}/tutaj" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
expect_equal("repeated parcel: ${err}" "${rc}" "0")
foreach(name "wzde_punkty_${first}.docx" "wzde_punkty_${first}_2.docx")
    if(NOT EXISTS "${WORK_DIR}/tutaj/${name}")
        message(FATAL_ERROR "repeated parcel: ${name} not written (${out})")
    endif()
    expect_contains("repeated parcel paths" "${out}" "${name}\n")
    expect_contains("repeated parcel lines" "${err}" "kalviron document wzde-punkty-multi: ${name}: działka ")
endforeach()

# Failures exit 1 and replace no file; bad arguments exit 2.
file(SHA256 "${outdir}/wzde_punkty_${first}.docx" kept)
run_kalviron(out err rc document wzde-punkty-multi --project "${db}" --id 999 --dzialki "${ids}"
             --mapping "${mapping}" --out-dir "${outdir}")
expect_equal("missing project status" "${rc}" "1")
expect_contains("missing project message" "${err}" "Mapowanie punktow jest nieaktualne")
run_kalviron(out err rc document wzde-punkty-multi --project "${db}" --dzialki "${first},999999"
             --mapping "${mapping}" --out-dir "${outdir}")
expect_equal("unknown parcel status" "${rc}" "1")
expect_contains("unknown parcel message" "${err}" "nie ma działki o ID 999999")
run_kalviron(out err rc document wzde-punkty-multi --project "${db}" --dzialki "${ids}" --mapping "${WORK_DIR}/brak.json"
             --out-dir "${outdir}")
expect_equal("unreadable mapping status" "${rc}" "1")
expect_contains("unreadable mapping message" "${err}" "Nie odczytano mapowania punktów z ")
file(WRITE "${WORK_DIR}/pusty.json" "null")
run_kalviron(out err rc document wzde-punkty-multi --project "${db}" --dzialki "${ids}" --mapping "${WORK_DIR}/pusty.json"
             --out-dir "${outdir}")
expect_equal("null mapping status" "${rc}" "1")
expect_contains("null mapping message" "${err}" "(--mapping) musi być obiektem JSON, a jest: brak wartości (null)")
file(WRITE "${WORK_DIR}/anuluj.json" [=[{"akceptuj": false}]=])
run_kalviron(out err rc document wzde-punkty-multi --project "${db}" --dzialki "${ids}" --pairs "${WORK_DIR}/anuluj.json"
             --out-dir "${outdir}")
expect_equal("cancel status" "${rc}" "1")
expect_contains("cancel message" "${err}" "Anulowano mapowanie punktów")
file(SHA256 "${outdir}/wzde_punkty_${first}.docx" after)
expect_equal("files kept after failures" "${after}" "${kept}")
foreach(bad "--dzialki;1,x" "--dzialki;1;--source;dxf" "--dzialki;1;--bogus" "--dzialki;;"
            "--dzialki;1;--mapping;${mapping};--pairs;${WORK_DIR}/anuluj.json" "--id;abc;--dzialki;1")
    run_kalviron(out err rc document wzde-punkty-multi --project "${db}" ${bad})
    expect_equal("bad arguments ${bad}: ${err}" "${rc}" "2")
endforeach()
