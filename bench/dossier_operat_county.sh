#!/usr/bin/env bash
# The documents of a 10-parcel operat in projects made from county files.
# For each size (default 30 and 100 MB) makes the county register file of
# bench/register_county.py (kept in BENCH_DATA, default a scratch folder;
# an existing county-MB.gml there is used as it is), then with this build's
# kalviron and with the reference's (REFERENCE_KALVIRON=PATH, or
# COMPARE_BUILD=DIR for DIR/tools/kalviron), each as a whole process on one
# thread, measured by CPU time (user + system) and peak resident memory:
#
#   sha256sum FILE                      (the whole-file fingerprint's cost)
#   kalviron read FILE                  (the reader's own cost)
#   project init DB --gml FILE --subject <the 10 parcels>
#   document okladka, spis-tresci, wzde-dzialki (the 10 parcels),
#   wykaz-gruntowy, point-mapping (the 10 parcels, --out MAPPING.json),
#   wzde-punkty-multi --mapping MAPPING.json, and wzde-punkty of each of
#   the 10 parcels (summed: "wzde-punkty x10")
#
# The 10 parcels are the first ten of the samples' own copy, the same at
# every size.  Every output of the two builds is compared byte for byte:
# the documents (made with --data-dokumentu, the docx parts unpacked), the
# workbooks (their time of making in docProps/core.xml aside), the mapping
# file (its "data_mapowania", the run's time, aside),
# the standard output and the console lines
# (the database path replaced; those of wzde-dzialki without the lines of the
# parcels the list does not use, see same_recalculation_console, those of
# wykaz-gruntowy without the register reader's, see same_reader_console; the result
# lines of a build that prints a document's path on standard output and its
# label on standard error joined into the earlier form "PATH: LABEL"), and the project databases by the rows of
# their five tables (the index tables beside them are this build's own).
# A difference is printed and makes the exit status 1.  The floor of each
# command is its peak on the bundled dane-EGiB.gml sample.
#
#   BENCH_DATA=/work/bench-data REFERENCE_KALVIRON=ref/tools/kalviron \
#       bench/dossier_operat_county.sh [MB ...]
#
# KALVIRON=PATH measures that program as this build (default: the optimised
# build of build/bench).  ONLY="kind ..." limits the documents run.
#
# FORMS="form ..." chooses the project forms made from each file (default
# every one), each run as above and printed under its own name:
#   gml        project init --gml FILE (no state before division; the
#              land-change workbook, refused for want of a new state, is
#              not run)
#   przed      --gml FILE --przed-podzialem FILE --mapping auto (a division
#              job made of one file, given twice)
#   stan-nowy  --gml FILE --stan-nowy NEW --przed-podzialem FILE --mapping
#              auto, NEW the file with parcel 811 of the samples' own copy cut
#              in two (tools/tests/project_init_divide.py, kept beside FILE),
#              so that the workbook is made
#   nowy       --gml FILE --stan-nowy NEW --mapping auto (a divided new
#              state without a GML before division)
# In the forms of a division (all but gml) point-mapping and
# wzde-punkty-multi run with --division (the latter with --mimo-brakow), as
# a surveyor of a division runs them, and so does the wzde-punkty of the
# divided parcel 811 in the forms with NEW.  Every command must exit 0: a
# refused run measures nothing, so it is printed and makes the exit status 1.
# The console of project init in the forms with --przed-podzialem may lack
# the register reader's lines of the reference's second read of the file
# given twice (see same_reader_console).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(30 100)
samples="$(realpath "$samples_dir")"
bench_work_dir kal-bench-operat
data_dir="${BENCH_DATA:-$work_dir}"
mkdir -p "$data_dir"

kalviron="${KALVIRON:-}"
if [ -z "$kalviron" ]; then
    bench_build kalviron
    kalviron="$build_dir/tools/kalviron"
fi
kalviron="$(realpath "$kalviron")"
reference="${REFERENCE_KALVIRON:-}"
if [ -z "$reference" ] && [ -n "${COMPARE_BUILD:-}" ]; then
    reference="$COMPARE_BUILD/tools/kalviron"
fi
[ -n "$reference" ] && [ -x "$reference" ] || { echo "REFERENCE_KALVIRON (or COMPARE_BUILD) is needed" >&2; exit 2; }
reference="$(realpath "$reference")"
only="${ONLY:-okladka spis-tresci wzde-dzialki wykaz-gruntowy point-mapping wzde-punkty-multi wzde-punkty}"
date_args=(--data-dokumentu 01.01.2026)

# measure OUT_PREFIX COMMAND...: prints "cpu_s peak_kib"; stdout and stderr
# of the run go to OUT_PREFIX.out and OUT_PREFIX.err.  A run that exits
# non-zero (a refusal among them) measures nothing: it is printed, noted in
# the failures and makes the exit status 1.
measure() {
    local prefix="$1" rc=0
    shift
    /usr/bin/time -f "%U %S %M" -o "$prefix.time" "$@" >"$prefix.out" 2>"$prefix.err" || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "BŁĄD ($rc): $*" | tee -a "$work_dir/failures" >&2
        tail -5 "$prefix.err" >&2
    fi
    read -r u s m < <(tail -n 1 "$prefix.time")
    awk -v u="$u" -v s="$s" -v m="$m" 'BEGIN { printf "%.2f %d\n", u + s, m }'
}

# same WHAT A B: compares two files, a difference noted.
same() {
    if ! cmp -s "$2" "$3"; then
        echo "ROZNICA: $1 ($2 / $3)" | tee -a "$work_dir/differences" >&2
        diff <(head -c 2000 "$2") <(head -c 2000 "$3") | head -10 >&2 || true
    fi
}

# same_recalculation_console WHAT OURS REF: the console lines of the parcel
# change list, which through the project's contour index no longer reads the
# new-state GML file (the reader's lines of every parcel of the file) nor
# recalculates the parcels the list does not use (their lines of the
# recalculation, among them the projection correction's): the lines outside
# the recalculation (from the new state's source to the template's footer)
# must be the same, inside it ours must be the reference's in the same order
# with lines left out, the counts of recalculated parcels aside.
same_recalculation_console() {
    if ! python3 - "$2" "$3" <<'PY'
import re, sys
def lines(path):
    return open(path, encoding="utf-8", errors="replace").read().splitlines()
ours, ref = lines(sys.argv[1]), lines(sys.argv[2])
count = re.compile(r"^\[WZDE DZIALKI\] (Przeliczono klasouzytki z konturow|Powierzchnie z geometrii przyjeto) dla \d+ dzialek\.$")
def split(items):
    start = next((i for i, l in enumerate(items) if l.startswith("[WZDE DZIALKI] Stan nowy: ")), len(items))
    end = next((i for i, l in enumerate(items) if l.startswith("[WZDE] Stopka: ")), len(items))
    return items[:start + 1], [l for l in items[start + 1:end] if not count.match(l)], items[end:]
(oa, om, oz), (ra, rm, rz) = split(ours), split(ref)
it = iter(rm)
ok = oa == ra and oz == rz and all(any(l == r for r in it) for l in om)
sys.exit(0 if ok else 1)
PY
    then
        echo "ROZNICA: $1 ($2 / $3)" | tee -a "$work_dir/differences" >&2
    fi
}

# same_reader_console WHAT OURS REF: the console lines of the land-change
# list, which reads the parcel states by streaming the file and no longer
# prints the register reader's lines of reading it ("--- PARSOWANIE ...",
# "[PARSER] ...", "[DEBUG BUDYNEK] ..." and the rest, for every feature of the
# file): ours must be the reference's in the same order with lines left out,
# and none of the list's own lines ("[WYKAZ ...") nor its messages left out.
# The size of a workbook ("[WYKAZ v5] Dokument '...': N bajtow") goes with
# its time of making, by a byte or so from one second to the next: aside.
same_reader_console() {
    if ! python3 - "$2" "$3" <<'PY'
import re, sys
size = re.compile(r"^(\[WYKAZ v5\] Dokument .*: )[0-9]+ bajtow$")
def lines(path):
    return [size.sub(r"\1N bajtow", l)
            for l in open(path, encoding="utf-8", errors="replace").read().splitlines()]
ours, ref = lines(sys.argv[1]), lines(sys.argv[2])
i = 0
ok = True
for line in ours:
    while i < len(ref) and ref[i] != line:
        if ref[i].startswith("[WYKAZ") or ref[i].startswith("=") or ref[i].startswith("Brak"):
            ok = False
        i += 1
    if i == len(ref):
        ok = False
        break
    i += 1
ok = ok and all(not l.startswith("[WYKAZ") for l in ref[i:])
sys.exit(0 if ok else 1)
PY
    then
        echo "ROZNICA: $1 ($2 / $3)" | tee -a "$work_dir/differences" >&2
    fi
}

# same_docx WHAT A B: the parts of two docx (or xlsx) files compared.
same_docx() {
    local a="$work_dir/unz-a" b="$work_dir/unz-b"
    rm -rf "$a" "$b"
    mkdir -p "$a" "$b"
    (cd "$a" && unzip -qo "$2")
    (cd "$b" && unzip -qo "$3")
    # A workbook's time of making aside.
    local core
    for core in "$a/docProps/core.xml" "$b/docProps/core.xml"; do
        [ -f "$core" ] && sed -i -E 's#(<dcterms:(created|modified)[^>]*>)[^<]*#\1#g' "$core"
    done
    if ! diff -r "$a" "$b" >/dev/null; then
        echo "ROZNICA: $1 ($2 / $3)" | tee -a "$work_dir/differences" >&2
    fi
}

# rows DB DIR: the rows of the five tables of a project database, in id
# order, the build's own folder DIR (where its project folder lies) named DIR.
rows() {
    local table
    for table in projekty projekty_tresc dzialki budynki operat_dokumenty operat_dokumenty_tresc punkty_graniczne; do
        if sqlite3 "$1" "SELECT 1 FROM sqlite_master WHERE name = '$table'" | grep -q 1; then
            echo "== $table"
            sqlite3 -header "$1" "SELECT * FROM \"$table\" ORDER BY id" | sed "s#$2#DIR#g" | sha256sum
        fi
    done
}

# result_lines OUT ERR: this build's result lines in the reference's form.
# A document's result line on standard output is its path alone, its label
# on standard error as "kalviron document KIND: PATH: LABEL"; the reference
# printed "PATH: LABEL" on standard output.  Writes OUT.n with each such path
# joined to its label and takes the label lines out of ERR.
result_lines() {
    python3 - "$1" "$2" <<'PY'
import re, sys
out_path, err_path = sys.argv[1], sys.argv[2]
out = open(out_path, encoding="utf-8").read().split("\n")
err = open(err_path, encoding="utf-8").read().split("\n")
paths = {line for line in out if line}
labels, kept = {}, []
for line in err:
    m = re.match(r"kalviron document [a-z-]+: (.+?\.(?:docx|xlsx)): (.+)$", line)
    if m and m.group(1) in paths and m.group(1) not in labels:
        labels[m.group(1)] = m.group(2)
    else:
        kept.append(line)
with open(out_path + ".n", "w", encoding="utf-8") as f:
    f.write("\n".join(f"{line}: {labels[line]}" if line in labels else line for line in out))
with open(err_path, "w", encoding="utf-8") as f:
    f.write("\n".join(kept))
PY
}

# run_builds TAG ARGS...: the command with both builds, each on its own
# database (the argument @DB@); prints "ours_cpu ours_kib ref_cpu ref_kib"
# and compares the outputs.
run_builds() {
    local tag="$1" side line=() arg
    shift
    for side in ours ref; do
        local program="$kalviron" dir="$work_dir/$side" args=()
        [ "$side" = ref ] && program="$reference"
        for arg in "$@"; do
            [ "$arg" = @DB@ ] && arg="$dir/p.sqlite"
            args+=("$arg")
        done
        mkdir -p "$dir/$tag"
        line+=($(cd "$dir/$tag" && measure "$dir/$tag/run" "$program" --threads 1 "${args[@]}"))
    done
    local a="$work_dir/ours/$tag" b="$work_dir/ref/$tag" f
    sed "s#$work_dir/ours#DIR#g" "$a/run.err" >"$a/run.err.n"
    sed "s#$work_dir/ref#DIR#g" "$b/run.err" >"$b/run.err.n"
    result_lines "$a/run.out" "$a/run.err.n"
    result_lines "$b/run.out" "$b/run.err.n"
    same "$tag stdout" "$a/run.out.n" "$b/run.out.n"
    if [ "$tag" = wzde-dzialki ]; then
        same_recalculation_console "$tag console" "$a/run.err.n" "$b/run.err.n"
    elif [ "$tag" = wykaz-gruntowy ]; then
        same_reader_console "$tag console" "$a/run.err.n" "$b/run.err.n"
    else
        same "$tag console" "$a/run.err.n" "$b/run.err.n"
    fi
    for f in "$a"/*; do
        case "$f" in
        *.docx | *.xlsx) same_docx "$tag $(basename "$f")" "$f" "$b/$(basename "$f")" ;;
        *.json)
            # The run's own date aside.
            sed 's/"data_mapowania": "[^"]*"/"data_mapowania": ""/' "$f" >"$f.n"
            sed 's/"data_mapowania": "[^"]*"/"data_mapowania": ""/' "$b/$(basename "$f")" >"$b/$(basename "$f").n"
            same "$tag $(basename "$f")" "$f.n" "$b/$(basename "$f").n" ;;
        esac
    done
    echo "${line[*]}"
}

# divided FILE: the new state made of FILE (parcel 811 of its first copy cut
# in two), kept beside it; prints its path.
divided() {
    local out="${1%.gml}-podzial.gml"
    [ -s "$out" ] || python3 tools/tests/project_init_divide.py "$1" "$out"
    echo "$out"
}

# operat SIZE FILE FORM: the project of both builds and the documents; prints
# one line per command: "SIZE NAME ours_cpu ours_kib ref_cpu ref_kib".
operat() {
    local size="$1" file="$2" form="$3" side
    local form_args=() division=() divided_number=""
    case "$form" in
    gml) ;;
    przed) form_args=(--przed-podzialem "$file" --mapping auto) ;;
    stan-nowy) form_args=(--stan-nowy "$(divided "$file")" --przed-podzialem "$file" --mapping auto) ;;
    nowy) form_args=(--stan-nowy "$(divided "$file")" --mapping auto) ;;
    *) echo "nieznana postac projektu: $form" >&2; exit 2 ;;
    esac
    local multi_args=()
    [ "$form" = gml ] || { division=(--division); multi_args=(--division --mimo-brakow); }
    case "$form" in stan-nowy | nowy) divided_number=811 ;; esac
    rm -rf "$work_dir/ours" "$work_dir/ref"
    mkdir -p "$work_dir/ours" "$work_dir/ref"
    local subjects
    subjects=$(python3 - "$samples/dane-EGiB.gml" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
numbers = []
for m in re.finditer(r"<egb:idDzialki>([^<]*)</egb:idDzialki>", text):
    nr = m.group(1).rsplit(".", 1)[-1]
    if nr not in numbers:
        numbers.append(nr)
print(",".join(numbers[:10]))
PY
)
    local init=()
    for side in ours ref; do
        local program="$kalviron"
        [ "$side" = ref ] && program="$reference"
        init+=($(cd "$work_dir/$side" && measure "$work_dir/$side/init" "$program" --threads 1 project init "$work_dir/$side/p.sqlite" --gml "$file" "${form_args[@]}" --subject "$subjects" --folder "$work_dir/$side/operat"))
    done
    same "$size MB $form project init stdout" "$work_dir/ours/init.out" "$work_dir/ref/init.out"
    sed "s#$work_dir/ours#DIR#g" "$work_dir/ours/init.err" >"$work_dir/ours/init.err.n"
    sed "s#$work_dir/ref#DIR#g" "$work_dir/ref/init.err" >"$work_dir/ref/init.err.n"
    if [ "$form" = gml ]; then
        same "$size MB project init console" "$work_dir/ours/init.err.n" "$work_dir/ref/init.err.n"
    else
        same_reader_console "$size MB $form project init console" "$work_dir/ours/init.err.n" "$work_dir/ref/init.err.n"
    fi
    rows "$work_dir/ours/p.sqlite" "$work_dir/ours" >"$work_dir/ours/rows.txt"
    rows "$work_dir/ref/p.sqlite" "$work_dir/ref" >"$work_dir/ref/rows.txt"
    same "$size MB $form project rows" "$work_dir/ours/rows.txt" "$work_dir/ref/rows.txt"
    echo "$size project-init ${init[*]}"
    local ids divided_id=""
    ids=$(sqlite3 "$work_dir/ours/p.sqlite" "SELECT group_concat(id) FROM (SELECT id FROM dzialki WHERE czy_przedmiotowa ORDER BY id)")
    if [ -n "$divided_number" ]; then
        divided_id=$(sqlite3 "$work_dir/ours/p.sqlite" "SELECT id FROM dzialki WHERE czy_przedmiotowa AND numer_dzialki = '$divided_number' ORDER BY id LIMIT 1")
        [ -n "$divided_id" ] || { echo "brak działki $divided_number wśród przedmiotowych" >&2; exit 2; }
    fi
    local kind
    for kind in $only; do
        # The land-change workbook needs a new state.
        [ "$form:$kind" = gml:wykaz-gruntowy ] && continue
        case "$kind" in
        okladka | spis-tresci)
            echo "$size $kind $(run_builds "$kind" document "$kind" --project @DB@ --out "$kind.docx" "${date_args[@]}")" ;;
        wzde-dzialki)
            echo "$size $kind $(run_builds "$kind" document "$kind" --project @DB@ --dzialki "$ids" --out "$kind.docx" "${date_args[@]}")" ;;
        wykaz-gruntowy)
            echo "$size $kind $(run_builds "$kind" document "$kind" --project @DB@ --out-dir .)" ;;
        point-mapping)
            echo "$size $kind $(run_builds "$kind" point-mapping --project @DB@ --dzialki "$ids" "${division[@]}" --out mapping.json)" ;;
        wzde-punkty-multi)
            cp "$work_dir/ours/point-mapping/mapping.json" "$work_dir/ours/mapping.json" 2>/dev/null || true
            cp "$work_dir/ref/point-mapping/mapping.json" "$work_dir/ref/mapping.json" 2>/dev/null || true
            echo "$size $kind $(run_builds "$kind" document "$kind" --project @DB@ --dzialki "$ids" --mapping ../mapping.json "${multi_args[@]}" --out-dir . "${date_args[@]}")" ;;
        wzde-punkty)
            local id sum=(0 0 0 0) one
            for id in ${ids//,/ }; do
                local own=()
                [ "$id" = "$divided_id" ] && own=(--division)
                read -r -a one < <(run_builds "wzde-punkty-$id" document wzde-punkty --project @DB@ --dzialki "$id" "${own[@]}" --out "p.docx" "${date_args[@]}")
                sum=($(awk -v a="${sum[*]}" -v b="${one[*]}" 'BEGIN { split(a, x); split(b, y)
                    printf "%.2f %d %.2f %d", x[1] + y[1], (x[2] > y[2] ? x[2] : y[2]), x[3] + y[3], (x[4] > y[4] ? x[4] : y[4]) }'))
            done
            echo "$size wzde-punkty-x10 ${sum[*]}" ;;
        esac
    done
}

forms="${FORMS:-gml przed stan-nowy nowy}"
results=()
sample_copy="$work_dir/sample/dane-EGiB.gml"
mkdir -p "$work_dir/sample"
cp "$samples/dane-EGiB.gml" "$sample_copy"
for form in $forms; do
    # The floors: every command on the bundled sample.
    while read -r line; do results+=("$form $line"); done < <(operat sample "$sample_copy" "$form")
done
for size in "${sizes[@]}"; do
    file="$data_dir/county-$size.gml"
    [ -s "$file" ] || python3 bench/register_county.py gml --unique-numbers "$size" "$file" "$samples" >/dev/null
    read -r sha_cpu sha_kib < <(measure "$work_dir/sha" sha256sum "$file")
    read -r read_cpu read_kib < <(measure "$work_dir/read" "$kalviron" --threads 1 read "$file")
    for form in $forms; do
        results+=("$form $size sha256sum $sha_cpu $sha_kib $sha_cpu $sha_kib")
        results+=("$form $size read $read_cpu $read_kib $read_cpu $read_kib")
        while read -r line; do results+=("$form $line"); done < <(operat "$size" "$file" "$form")
    done
done

python3 - "${results[@]}" <<'PY'
import sys
rows = [r.split() for r in sys.argv[1:]]
floor = {(r[0], r[2]): int(r[4]) for r in rows if r[1] == "sample"}
print(f"{'form':<10} {'size':>6} {'command':<18} {'CPU [s]':>8} {'ref CPU':>8} {'peak MiB':>9} {'ref peak':>9} {'above floor':>11}")
for r in rows:
    form, size, name = r[0], r[1], r[2]
    oc, ok, rc, rk = float(r[3]), int(r[4]), float(r[5]), int(r[6])
    above = (ok - floor.get((form, name), ok)) / 1024
    print(f"{form:<10} {size:>6} {name:<18} {oc:>8.2f} {rc:>8.2f} {ok / 1024:>9.0f} {rk / 1024:>9.0f} {above:>11.0f}")
PY
status=0
if [ -s "$work_dir/failures" ]; then
    echo "polecenia ZAKOŃCZONE BŁĘDEM: $(wc -l <"$work_dir/failures") (ich pomiary nic nie mierzą)"
    status=1
fi
if [ -s "$work_dir/differences" ]; then
    echo "wyniki ROZNIA SIE od REFERENCE_KALVIRON: $(wc -l <"$work_dir/differences") roznic"
    status=1
fi
[ "$status" -eq 0 ] || exit 1
echo "wyniki identyczne z REFERENCE_KALVIRON"
