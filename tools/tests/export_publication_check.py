"""An export killed at each of its renames (strace stops the process with
SIGKILL at the N-th rename, for every N the run makes) over the set of an
earlier export.  After each kill: the files are the earlier set, or the
earlier set beside a partly published new one whose set folder a reading
command (validate) reports without changing a file; the next export into
the folder puts the earlier set back before it does its own work (here:
nothing to write), says so, removes the set folder and names the register
files of the base name it does not write.

Arguments: KALVIRON SOURCE_DIR WORK_DIR"""

import hashlib
import os
import re
import shutil
import subprocess
import sys

kalviron, source_dir, work = sys.argv[1:]
failures = []
RENAMES = "rename,renameat,renameat2"


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r:.800} != {expected!r:.800}")


def digest(path):
    """The SHA-256 of a file, the export's time in its description left out."""
    with open(path, "rb") as handle:
        content = handle.read()
    return hashlib.sha256(re.sub(rb"Data: [0-9: -]+</gml:description>", b"", content)).hexdigest()


def listing(folder):
    """Every file under the folder (hidden ones too) with its digest."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder)] = digest(path)
    return files


def register_files(folder):
    return {name: digest for name, digest in listing(folder).items() if re.fullmatch(r"demo-\w+\.gml", name)}


# The leak check of the sanitizers does not run under a tracer.
traced = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def export(source, folder, *extra, prefix=()):
    return subprocess.run([*prefix, kalviron, "export-full", source, folder, "demo", *schemas, *extra],
                          capture_output=True, text=True, env=traced if prefix else None)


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

# The earlier set, and what the killed export writes when it is not killed.
earlier = os.path.join(work, "wczesniejszy")
done = export(old_source, earlier)
if done.returncode != 0:
    sys.exit(f"the earlier export failed ({done.returncode}):\n{done.stderr}")
earlier_set = register_files(earlier)
reference = os.path.join(work, "wzorzec")
done = subprocess.run(["strace", "-f", "-qq", "-e", f"trace={RENAMES}", "-o", os.path.join(work, "renames.txt"),
                       kalviron, "export-full", new_source, reference, "demo", *schemas],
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

for n in range(1, len(renames) + 1):
    folder = os.path.join(work, f"zabity-{n}")
    shutil.copytree(earlier, folder)
    killed = export(new_source, folder, prefix=["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                                f"inject={RENAMES}:signal=SIGKILL:when={n}"])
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
    expect(f"kill at rename {n}: nothing hidden is left",
           [name for name in os.listdir(folder) if name.startswith(".")], [])
    expect(f"kill at rename {n}: the files outside the set are named",
           all(name in done.stderr for name in earlier_set) and "spoza zapisanego zestawu" in done.stderr, True)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(renames)} renames, the publication's at {[i + 1 for i in published]}")
