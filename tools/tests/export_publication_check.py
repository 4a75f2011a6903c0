"""The publication of an export's set of files under faults, from outside the
process (strace stops it with SIGKILL, or fails a call with EIO or ENOSPC,
at the N-th call), over the set of an earlier export.

  export_publication_check.py KALVIRON SOURCE_DIR WORK_DIR [MODE]

MODE "renames" (the default): killed at each of its renames.  After each
kill the files are the earlier set, or the earlier set beside a partly
published new one whose set folder a reading command (validate, audit)
reports without changing a file; the next export into the folder puts the
earlier set back before it does its own work (here: nothing to write),
says so, removes the set folder and names the register files of the base
name it does not write.

MODE "faults": killed, failed with EIO and with ENOSPC at every file call
of the publication sequence (from the lock of the output folder to the
removal of the set folder; while the files of the set are written only the
calls that write, rename or remove), then at every file call of the next
export's restore of a publication killed among its renames.  After each
fault and the next export: one set stands whole (the new one exactly when
the run exited 0, or was killed after its last rename), no hidden file is
left, and no file outside the output folder changed; a run that failed left
every file as it was (it may only have put back an interrupted set); a run
that renamed every target exits 0.  A file system without locks is said.

MODE "together": exports into one folder at once, each rename slowed down,
started a little apart: each exits 0, the later ones say that they wait,
and the folder holds the whole set of the last one.

MODE "syncs": one export over an earlier set, traced: the folder it makes
its set folder in (OUT_DIR) is synced after the set folder is made and
before the first rename onto a target, and so is every folder it makes
(OUT_DIR itself, made new, into its parent).

MODE "relative": the folders given relative to different working folders:
an export killed among its renames in W/proj (into "out"; the earlier set
there has no GESUT file), then an export from W into "proj/out" puts that
set back and leaves W/out, another job's set of the same names, as it
was."""

import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

kalviron, source_dir, work = (os.path.abspath(path) for path in sys.argv[1:4])
mode = sys.argv[4] if len(sys.argv) > 4 else "renames"
failures = []
RENAMES = "rename,renameat,renameat2"
# The calls of a file or folder: opened, read, written, synced, locked,
# looked at, listed, renamed, removed, given modes and times.
FILE_CALLS = {"openat", "open", "read", "pread64", "write", "pwrite64", "close", "fsync", "fdatasync",
              "flock", "fcntl", "newfstatat", "fstat", "lstat", "stat", "statx", "getdents64", "mkdir",
              "mkdirat", "rmdir", "rename", "renameat", "renameat2", "unlink", "unlinkat", "chmod",
              "fchmod", "fchmodat", "utimensat", "link", "linkat", "lseek", "getcwd", "readlink",
              "readlinkat", "ftruncate"}
# The calls that write, rename or remove.
WRITE_CALLS = {"write", "pwrite64", "fsync", "fdatasync", "mkdir", "mkdirat", "rmdir", "rename",
               "renameat", "renameat2", "unlink", "unlinkat", "chmod", "fchmod", "fchmodat", "utimensat",
               "link", "linkat", "ftruncate"}
FAULTS = [("kill", "signal=SIGKILL"), ("EIO", "error=EIO"), ("ENOSPC", "error=ENOSPC")]


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r:.800} != {expected!r:.800}")


def digest(path):
    """The SHA-256 of a file, the export's time in its description left out."""
    with open(path, "rb") as handle:
        content = handle.read()
    return hashlib.sha256(re.sub(rb"Data: [0-9: -]+</gml:description>", b"", content)).hexdigest()


def listing(folder):
    """Every file under the folder (hidden ones too) with its digest, and every folder."""
    files = {}
    for root, folders, names in os.walk(folder):
        for name in folders:
            files[os.path.relpath(os.path.join(root, name), folder) + "/"] = ""
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder)] = digest(path)
    return files


def register_files(folder):
    return register_files_of(listing(folder))


def register_files_of(files):
    return {name: digest for name, digest in files.items() if re.fullmatch(r"demo-\w+\.gml", name)}


def hidden(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


# The leak check of the sanitizers does not run under a tracer.
traced = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def export(source, folder, *extra, prefix=(), cwd=None, base="demo"):
    return subprocess.run([*prefix, kalviron, "--threads", "1", "export-full", source, folder, base, *schemas,
                           *extra], capture_output=True, text=True, env=traced if prefix else None, cwd=cwd)


def strace(*options):
    return ["strace", "-f", "-qq", *options]


if shutil.which("strace") is None:
    print("strace is not installed (scripts/install-deps installs it)")
    sys.exit(77)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
schemas = ["--xsd-dir", os.path.join(source_dir, "data", "schemas", "registers"), "--catalog",
           os.path.join(source_dir, "data", "schemas", "ogc", "catalog.xml")]
old_source = os.path.join(source_dir, "examples", "demo", "zasob.gml")
# The new state with the water pipe's diameter changed too: a new EGiB and
# a new GESUT file (and no BDOT500 file, the fence gone).
new_source = os.path.join(work, "zasob-nowy.gml")
with open(os.path.join(source_dir, "examples", "demo", "zasob-nowy.gml"), encoding="utf-8") as handle:
    text = handle.read()
with open(new_source, "w", encoding="utf-8") as handle:
    handle.write(text.replace("<ges:srednica>110</ges:srednica>", "<ges:srednica>160</ges:srednica>"))

# The earlier set, and what the new export writes when nothing stops it.
earlier = os.path.join(work, "wczesniejszy")
done = export(old_source, earlier)
if done.returncode != 0:
    sys.exit(f"the earlier export failed ({done.returncode}):\n{done.stderr}")
earlier_set = register_files(earlier)


def calls_of(trace_path):
    """The calls of the first process of a trace, in order: (name, text)."""
    calls = []
    first = None
    with open(trace_path, encoding="utf-8", errors="replace") as handle:
        for line in handle:
            found = re.match(r"(\d+)\s+(\w+)\((.*)", line)
            if not found or found.group(2) in ("exit", "exit_group") and "resumed" in line:
                continue
            first = first or found.group(1)
            if found.group(1) == first:
                calls.append((found.group(2), found.group(3)))
    return calls


def traced_run(source, folder, trace_path, *extra):
    return export(source, folder, *extra, prefix=strace("-o", trace_path))


reference = os.path.join(work, "wzorzec")
done = subprocess.run(strace("-e", f"trace={RENAMES}", "-o", os.path.join(work, "renames.txt"),
                             kalviron, "export-full", new_source, reference, "demo", *schemas),
                      capture_output=True, text=True, env=traced)
if done.returncode != 0:
    sys.exit(f"the export failed ({done.returncode}):\n{done.stderr}")
new_set = register_files(reference)
with open(os.path.join(work, "renames.txt"), encoding="utf-8") as handle:
    renames = [line for line in handle if re.search(r"\brename", line)]
published = [i for i, line in enumerate(renames) if re.search(r'"[^"]*/demo-\w+\.gml"\) = 0', line)]
# The new set replaces two files of the earlier one and leaves a third.
expect("registers of the sets", len(new_set) >= 2 and set(new_set) < set(earlier_set), True)
expect("the sets differ", all(earlier_set[name] != new_set[name] for name in new_set), True)
expect("published renames", len(published), len(new_set))
# The set after the new export: its files over the earlier one's.
after_set = dict(earlier_set, **new_set)


def renames_mode():
    for n in range(1, len(renames) + 1):
        folder = os.path.join(work, f"zabity-{n}")
        shutil.copytree(earlier, folder)
        killed = export(new_source, folder, prefix=strace("-o", "/dev/null", "-e",
                                                          f"inject={RENAMES}:signal=SIGKILL:when={n}"))
        expect(f"kill at rename {n}: the export ended", killed.returncode != 0, True)
        files = register_files(folder)
        # Before the publication's renames every file is the earlier one; in
        # them, each file is the earlier or the new one.
        expect(f"kill at rename {n}: the register files", sorted(files), sorted(earlier_set))
        for name, value in files.items():
            allowed = {earlier_set[name], new_set.get(name)} if n - 1 > published[0] else {earlier_set[name]}
            expect(f"kill at rename {n}: {name} is of one of the sets", value in allowed, True)

        # A reading command reports an interrupted publication and changes nothing.
        before = listing(folder)
        read = subprocess.run([kalviron, "validate", os.path.join(folder, "demo-EGiB.gml"), "--no-xsd"],
                              capture_output=True, text=True)
        said = "jest przerwane publikowanie zestawu z" in read.stderr
        mixed = files != earlier_set
        expect(f"kill at rename {n}: validate changed no file", listing(folder), before)
        if mixed:
            expect(f"kill at rename {n}: validate reports the interrupted publication", said, True)
        audit = subprocess.run([kalviron, "audit", *(os.path.join(folder, name) for name in sorted(files))],
                               capture_output=True, text=True)
        expect(f"kill at rename {n}: audit changed no file", listing(folder), before)
        expect(f"kill at rename {n}: audit reports as validate does",
               audit.stderr.count("jest przerwane publikowanie zestawu z"), 1 if said else 0)

        # The next export puts the earlier set back first, then does its own
        # work: here a register the source has nothing of, so that it writes
        # nothing and the earlier set shows whole.
        done = export(new_source, folder, "--registers", "PRPOG")
        expect(f"kill at rename {n}: the next export ({done.stderr[-2000:]})", done.returncode, 0)
        if said:
            expect(f"kill at rename {n}: the restore is said",
                   bool(re.search(r"przerwane publikowanie zestawu z \d{4}-\d\d-\d\d \d\d:\d\d:\d\d: przywrócono "
                                  r"poprzednie pliki", done.stderr)), True)
        expect(f"kill at rename {n}: the files after the next export", register_files(folder), earlier_set)
        expect(f"kill at rename {n}: nothing hidden is left", hidden(folder), [])
        expect(f"kill at rename {n}: the files outside the set are named",
               all(name in done.stderr for name in earlier_set) and "spoza zapisanego zestawu" in done.stderr, True)
    print(f"{len(renames)} renames, the publication's at {[i + 1 for i in published]}")


def sequence_of(calls, start, end, writing=None):
    """The cases of the calls from `start` to `end` (indexes): (index, name,
    its number among the calls of that name, text); between `writing`'s
    two indexes only the calls that write, rename or remove."""
    seen = {}
    cases = []
    pipes = set()
    for index, (name, args) in enumerate(calls):
        seen[name] = seen.get(name, 0) + 1
        # The sanitizers' runtime probes memory through a pipe of its own
        # (a build without them makes no such calls).
        if name == "pipe2":
            pipes = set(re.findall(r"\d+", args.split("]")[0]))
            continue
        descriptor = re.match(r"(\d+),|(\d+)\)", args)
        fd = descriptor and (descriptor.group(1) or descriptor.group(2))
        if name in DESCRIPTOR_CALLS and fd in pipes:
            if name == "close":
                pipes.discard(fd)
            continue
        if not start <= index <= end or name not in FILE_CALLS:
            continue
        if writing and writing[0] < index < writing[1]:
            if name not in WRITE_CALLS or (name == "write" and re.match(r"[12],", args)):
                continue
            if name == "openat" and not re.search(r"O_WRONLY|O_RDWR|O_CREAT", args):
                continue
        cases.append((index, name, seen[name], args))
    return cases


def first_index(calls, test, start=0):
    found = next((i for i in range(start, len(calls)) if test(*calls[i])), None)
    if found is None:
        failures.append(f"the reference run lacks a call after call {start}")
        return len(calls)
    return found


def last_index(calls, test):
    return max(i for i in range(len(calls)) if test(*calls[i]))


# The calls on an open descriptor: told apart by their name and number alone.
DESCRIPTOR_CALLS = {"read", "pread64", "write", "pwrite64", "close", "fsync", "fdatasync", "flock", "fcntl",
                    "fstat", "getdents64", "lseek", "ftruncate", "fchmod", "getcwd"}


def shape(name, args, root):
    """A call's first path, the case's folder and the random parts of hidden
    names left out."""
    found = None if name in DESCRIPTOR_CALLS else re.search(r'"([^"]*)"', args)
    return re.sub(r"[0-9a-f]{8,}", "X", found.group(1).replace(root, "<W>")) if found else ""


def injected_call(trace_path, name):
    """The text of the call that strace failed or stopped the process at."""
    last = None
    with open(trace_path, encoding="utf-8", errors="replace") as handle:
        for line in handle:
            found = re.match(r"\d+\s+(\w+)\((.*)", line)
            if found and found.group(1) == name:
                last = found.group(2)
                if "(INJECTED)" in line:
                    return last
    return last


def run_case(case_dir, make, run, label, case, fault, option, probe):
    """One fault: `make` fills the case folder, `run` runs the export with
    the strace options; returns the folder and the finished process."""
    index, name, number, args = case
    shutil.rmtree(case_dir, ignore_errors=True)
    os.makedirs(case_dir)
    folder = make(case_dir)
    trace_path = os.path.join(case_dir, "wywolanie.txt")
    proc = run(folder, strace("-o", trace_path, "-e", f"trace={name}", "-e",
                              f"inject={name}:{option}:when={number}"))
    hit = injected_call(trace_path, name)
    expect(f"{label}: the {fault} hit {name} #{number} ({args[:120]})", shape(name, hit or "", case_dir),
           shape(name, args, probe))
    return folder, proc


def outside(case_dir):
    return {path: value for path, value in listing(case_dir).items()
            if not path.startswith("out/") and path != "wywolanie.txt"}


def each_fault(case, cases_folder, what, make, run, probe, judge):
    """Every fault at the call `case`, each in a case folder of its own that
    `make` fills and `run` exports into (run_case); `judge(case, label,
    fault, folder, proc)` checks the run and gives the set the next export
    leaves.  The next export then stands that set whole, with nothing hidden
    left and nothing beside the folder changed, as beside the probe's."""
    index, name, number, args = case
    for fault, option in FAULTS:
        label = f"{what}{fault} at {name} #{number} (call {index})"
        case_dir = os.path.join(cases_folder, f"{index}-{fault}")
        folder, proc = run_case(case_dir, make, run, label, case, fault, option, probe)
        beside = outside(case_dir)
        whole = judge(case, label, fault, folder, proc)
        # The next export into the folder: one set stands whole.
        done = export(new_source, folder, "--registers", "PRPOG")
        expect(f"{label}: the next export ({done.stderr[-600:]})", done.returncode, 0)
        expect(f"{label}: the set after the next export", register_files(folder), whole)
        expect(f"{label}: nothing hidden is left", hidden(folder), [])
        expect(f"{label}: nothing beside the folder changed", outside(case_dir), beside)
        expect(f"{label}: nothing beside the folder changed", beside, outside(probe))
        shutil.rmtree(case_dir, ignore_errors=True)


def make_over_earlier(case_dir):
    folder = os.path.join(case_dir, "out")
    shutil.copytree(earlier, folder)
    # Files beside the folder, which no export may touch.
    os.makedirs(os.path.join(case_dir, "inny"))
    shutil.copy(os.path.join(earlier, "demo-EGiB.gml"), os.path.join(case_dir, "inny", "demo-EGiB.gml"))
    shutil.copy(os.path.join(earlier, "demo-GESUT.gml"), os.path.join(case_dir, "demo-GESUT.gml"))
    return folder


def parallel(cases, check):
    workers = max(1, min(6, (os.cpu_count() or 2) // 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for future in [pool.submit(check, case) for case in cases]:
            future.result()


def faults_mode():
    # The reference run: every call of the publication over the earlier set.
    # At the depth of the cases' folders: a path is resolved one folder at a time.
    probe = os.path.join(work, "przypadki", "probny")
    folder = make_over_earlier(probe)
    trace_path = os.path.join(work, "probny.txt")
    proc = traced_run(new_source, folder, trace_path)
    if proc.returncode != 0:
        sys.exit(f"the traced export failed ({proc.returncode}):\n{proc.stderr}")
    calls = calls_of(trace_path)
    locked = first_index(calls, lambda name, args: name == "flock")
    named = first_index(calls, lambda name, args: name == "rename" and "/.blokada-" in args)
    backups = first_index(calls, lambda name, args: ".kalviron-poprzedni" in args)
    target_renames = [i for i, (name, args) in enumerate(calls)
                      if name == "rename" and re.search(r'"[^"]*/demo-\w+\.gml"\)', args)]
    done_sync = first_index(calls, lambda name, args: name == "fsync", target_renames[-1])
    removed = last_index(calls, lambda name, args: name == "rmdir" and ".gml-export-set-" in args)
    cases = sequence_of(calls, locked, removed, (named, backups))
    expect("the renames onto the targets", len(target_renames), len(new_set))

    def judge(case, label, fault, folder, proc):
        index = case[0]
        if fault == "kill":
            expect(f"{label}: the run ended", proc.returncode != 0, True)
        elif proc.returncode == 0:
            expect(f"{label}: the files of a run that exited 0", register_files(folder), after_set)
            if hidden(folder):
                expect(f"{label}: a folder left by a run that exited 0 is named",
                       "nie udało się usunąć folderu tymczasowego" in proc.stderr, True)
        else:
            expect(f"{label}: a failed run left every file as it was ({proc.stderr[-600:]})",
                   listing(folder), listing(earlier))
        if fault != "kill" and index > done_sync:
            expect(f"{label}: a publication that renamed every target exits 0 ({proc.stderr[-600:]})",
                   proc.returncode, 0)
        # Killed after its last rename the publication has succeeded;
        # failed, it has when it exited 0.
        succeeded = index > target_renames[-1] if fault == "kill" else proc.returncode == 0
        return after_set if succeeded else earlier_set

    def check(case):
        each_fault(case, os.path.join(work, "przypadki"), "", make_over_earlier,
                   lambda folder, options: export(new_source, folder, prefix=options), probe, judge)

    parallel(cases, check)
    runs = len(cases)

    # A file system without locks: said, and nothing changes.
    case_dir = os.path.join(work, "bez-blokad")
    folder = make_over_earlier(case_dir)
    proc = export(new_source, folder, prefix=strace("-o", "/dev/null", "-e", "inject=flock:error=ENOLCK:when=1"))
    expect("ENOLCK: the export fails", proc.returncode, 1)
    expect(f"ENOLCK: the reason ({proc.stderr[-400:]})",
           f"Nie można zablokować folderu eksportu {folder}: system plików folderu {folder} nie obsługuje "
           f"blokad plików" in proc.stderr, True)
    expect("ENOLCK: nothing changed", listing(folder), listing(earlier))

    # The restore of a publication killed after its first rename onto a
    # target, under every fault of its own calls.
    def make_interrupted(case_dir):
        folder = make_over_earlier(case_dir)
        killed = export(new_source, folder, prefix=strace("-o", "/dev/null", "-e",
                                                          f"inject={RENAMES}:signal=SIGKILL:when={published[1] + 1}"))
        expect("the interrupted publication", (killed.returncode != 0, register_files(folder) != earlier_set),
               (True, True))
        return folder

    probe = os.path.join(work, "przywracanie", "probny")
    os.makedirs(probe)
    folder = make_interrupted(probe)
    interrupted = listing(folder)
    trace_path = os.path.join(work, "probny-przywracanie.txt")
    proc = traced_run(new_source, folder, trace_path, "--registers", "PRPOG")
    expect(f"the traced restore ({proc.stderr[-400:]})", (proc.returncode, register_files(folder)),
           (0, earlier_set))
    calls = calls_of(trace_path)
    locked = first_index(calls, lambda name, args: name == "flock")
    removed = last_index(calls, lambda name, args: name == "rmdir" and ".gml-export-set-" in args)
    restore_cases = sequence_of(calls, locked, removed)

    def judge_restore(case, label, fault, folder, proc):
        if fault != "kill" and proc.returncode == 0:
            expect(f"{label}: the files of a run that exited 0", register_files(folder), earlier_set)
        elif fault != "kill" and register_files(folder) != earlier_set:
            # A put-back stopped part way: only its own hidden files went.
            expect(f"{label}: a failed run that put nothing back changed no register file "
                   f"({proc.stderr[-600:]})", register_files(folder), register_files_of(interrupted))
        return earlier_set

    def check_restore(case):
        each_fault(case, os.path.join(work, "przywracanie"), "restore: ", make_interrupted,
                   lambda folder, options: export(new_source, folder, "--registers", "PRPOG", prefix=options),
                   probe, judge_restore)

    parallel(restore_cases, check_restore)
    print(f"{runs} calls of the publication and {len(restore_cases)} of the restore, each killed, "
          f"failed with EIO and with ENOSPC")


def together_mode():
    """Exports into one folder at once, renames slowed down by 0.3 s each."""
    slow = strace("-o", "/dev/null", "-e", f"inject={RENAMES}:delay_enter=300000")
    for gaps in ([0.2], [0.4], [0.5], [0.1, 0.3]):
        folder = os.path.join(work, "razem-" + "-".join(str(gap) for gap in gaps))
        shutil.copytree(earlier, folder)
        sources = [new_source, old_source, new_source][:len(gaps) + 1]
        runs = []
        for i, source in enumerate(sources):
            if i:
                time.sleep(gaps[i - 1])
            runs.append(subprocess.Popen([*slow, kalviron, "--threads", "1", "export-full", source, folder, "demo",
                                          *schemas], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                         env=traced))
        # The last to end published last: the lock held them apart.
        ended = {}
        while len(ended) < len(runs):
            for i, run in enumerate(runs):
                if i not in ended and run.poll() is not None:
                    ended[i] = (run.returncode, run.stderr.read())
            time.sleep(0.02)
        for i, (code, stderr) in ended.items():
            expect(f"together {gaps}: export {i} ({stderr[-600:]})", code, 0)
        waited = [i for i, (code, stderr) in ended.items() if f"Do folderu {folder} zapisuje teraz inny eksport" in stderr]
        expect(f"together {gaps}: the exports that waited", len(waited), len(runs) - 1)
        last = sources[list(ended)[-1]]
        expect(f"together {gaps}: the set of the last export",
               register_files(folder), after_set if last == new_source else earlier_set)
        expect(f"together {gaps}: nothing hidden is left", hidden(folder), [])
    print("exports at once: each waited for the one before")


def relative_mode():
    """The issue's own steps: relative folders from different working folders."""
    w = os.path.join(work, "W")
    os.makedirs(os.path.join(w, "proj"))
    # Another job's whole set in W/out; in W/proj/out an EGiB file alone,
    # so that the new GESUT file there has no backup.
    for cwd, registers in ((w, []), (os.path.join(w, "proj"), ["--registers", "EGIB"])):
        done = export(old_source, "out", *registers, cwd=cwd, base="eks")
        expect(f"the earlier set in {cwd} ({done.stderr[-400:]})", done.returncode, 0)
    others = listing(os.path.join(w, "out"))
    earlier_here = listing(os.path.join(w, "proj", "out"))
    for n in range(published[0] + 1, published[-1] + 1):
        killed = export(new_source, "out", cwd=os.path.join(w, "proj"), base="eks",
                        prefix=strace("-o", "/dev/null", "-e", f"inject={RENAMES}:signal=SIGKILL:when={n + 1}"))
        expect(f"relative: the export killed at rename {n + 1}", killed.returncode != 0, True)
        expect(f"relative: a target was replaced before the kill at rename {n + 1}",
               listing(os.path.join(w, "proj", "out")) != earlier_here, True)
        done = export(old_source, "proj/out", "--registers", "PRPOG", cwd=w, base="eks")
        expect(f"relative: the restore from W ({done.stderr[-600:]})", done.returncode, 0)
        expect("relative: the restore is said",
               "przywrócono poprzednie pliki (proj/out)" in done.stderr, True)
        expect("relative: the set put back in W/proj/out", listing(os.path.join(w, "proj", "out")), earlier_here)
        expect("relative: the other job's set in W/out", listing(os.path.join(w, "out")), others)
    print("relative folders: the set put back where it lies")


def syncs_mode():
    outer = os.path.realpath(os.path.join(work, "synchronizacja"))
    folder = os.path.join(outer, "nowy", "out")
    trace_path = os.path.join(work, "syncs.txt")
    done = export(new_source, folder, prefix=strace("-y", "-e", "trace=mkdir,mkdirat,fsync,fdatasync," + RENAMES,
                                                    "-o", trace_path))
    expect(f"syncs: the export ({done.stderr[-600:]})", done.returncode, 0)
    calls = calls_of(trace_path)

    def synced(path, start, end):
        return any(name == "fsync" and re.match(r"\d+<" + re.escape(path) + r">", args)
                   for name, args in calls[start:end])

    made = [i for i, (name, args) in enumerate(calls) if name.startswith("mkdir") and ".gml-export-set-" in args]
    expect("syncs: the set folder is made once", len(made), 1)
    first_rename = first_index(calls, lambda name, args: name.startswith("rename")
                               and re.search(r'"[^"]*/demo-\w+\.gml"\) = 0', args) is not None)
    if made:
        expect("syncs: OUT_DIR synced between making its set folder and the first rename onto a target",
               synced(folder, made[0] + 1, first_rename), True)
    for made_folder, parent in ((os.path.join(outer, "nowy"), outer), (folder, os.path.join(outer, "nowy"))):
        at = first_index(calls, lambda name, args: name.startswith("mkdir") and f'"{made_folder}"' in args)
        expect(f"syncs: {parent} synced after {made_folder} is made", synced(parent, at + 1, len(calls)), True)
    print("syncs: the set folder and the folders made are on the disk before the first rename")


{"renames": renames_mode, "faults": faults_mode, "syncs": syncs_mode, "together": together_mode, "relative": relative_mode}[mode]()
if failures:
    print("\n".join(failures[:200]))
    print(f"{len(failures)} failures")
    sys.exit(1)
