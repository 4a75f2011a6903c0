#!/usr/bin/env python3
"""Every command and document kind of the host's command table, run on a
fixture made from the examples and the samples under strace, writes only
what its entry marks: the project database (or its -wal, -shm, -journal), a
file of a project folder, a user's file; never a file outside its work
folder.  A run that the table marks as not writing the database leaves the
database, its -wal and its journal byte for byte as they were.  The runs are
taken from the table: an entry with no run, or a mark whose option or
action no run names, fails the check; and so does the table with any mark
that a run needed taken away (the check finds the write it would let pass).

  command_writes_check.py KALVIRON COMMAND_TABLE EXAMPLES SAMPLES WORK_DIR
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import command_runs  # noqa: E402

KALVIRON, TABLE, EXAMPLES, SAMPLES, WORK = map(os.path.abspath, sys.argv[1:6])

# Every call that can create, change or remove a file: opening (for writing,
# creating or shortening), renaming, linking, removing, making folders and
# nodes, shortening, writing through a descriptor, and changing a file's
# mode, owner, times or attributes.
TRACED = ["%file", "write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate",
          "fchmod", "fchown", "fsetxattr", "fremovexattr", "copy_file_range", "sendfile", "fsync", "fdatasync"]
SYNCS = {"fsync", "fdatasync"}
RENAMES = {"rename", "renameat", "renameat2"}
LINE = re.compile(r"^(\d+) +(\w+)\((.*)\) += (-?\d+)")
PATH = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD_PATH = re.compile(r"^(-?\d+|AT_FDCWD)(?:<(.*?)>)?$")
RESUMED = re.compile(r"^(\d+) +<\.\.\. (\w+) resumed>(.*)$")
# A path argument and the directory descriptor before it (its folder shown by -y).
ARGUMENT_PATH = re.compile(r'(?:(AT_FDCWD|-?\d+)(?:<([^>]*)>)?, )?"((?:[^"\\]|\\.)*)"')
OPENS = {"open", "openat", "openat2", "creat"}
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC")
# Calls naming the file they change by path: the indexes of those paths
# among the call's path arguments.
BY_PATH = {"rename": [0, 1], "renameat": [0, 1], "renameat2": [0, 1], "link": [1], "linkat": [1],
           "symlink": [1], "symlinkat": [1], "unlink": [0], "unlinkat": [0], "rmdir": [0], "mkdir": [0],
           "mkdirat": [0], "mknod": [0], "mknodat": [0], "truncate": [0], "chmod": [0], "fchmodat": [0],
           "chown": [0], "lchown": [0], "fchownat": [0], "utime": [0], "utimes": [0], "utimensat": [0],
           "futimesat": [0], "setxattr": [0], "lsetxattr": [0], "removexattr": [0], "lremovexattr": [0]}
BY_FD = {"write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate", "fchmod", "fchown",
         "fsetxattr", "fremovexattr"}
COMPANIONS = ("-wal", "-shm", "-journal")
# The temporary folder of a run (TMPDIR), inside its work folder: what a run
# makes there it removes before it ends.
SCRATCH = ".tmp"


def fail(message):
    raise SystemExit("BLAD: " + message)


def unquote(text):
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1").decode(
        "utf-8", "replace")


def joined(directory, path):
    return os.path.normpath(path if path.startswith("/") else os.path.join(directory, path))


def written_paths(trace, cwd, unsynced=None):
    """Every file a traced run created, changed or removed: (path, call).
    `unsynced`, when given, gets each rename of a file the run wrote and
    did not sync after its last write: (from, to)."""
    out, pending = [], {}
    dirty = set()
    with open(trace, encoding="utf-8", errors="replace") as handle:
        for line in handle:
            line = line.rstrip("\n")
            # A call of one thread interrupted by another's, and its end.
            if line.endswith(" <unfinished ...>"):
                pending[line.split(" ", 1)[0]] = line[:-len(" <unfinished ...>")]
                continue
            resumed = RESUMED.match(line)
            if resumed and resumed.group(1) in pending:
                line = pending.pop(resumed.group(1)) + resumed.group(3)
            found = LINE.match(line)
            if not found or int(found.group(4)) < 0:
                continue
            _, call, args, _ = found.groups()
            # Each path with the folder it is relative to.
            paths = [joined(folder or cwd, unquote(path)) for _, folder, path in ARGUMENT_PATH.findall(args)]
            if call in OPENS:
                if paths and (call == "creat" or any(flag in PATH.sub('""', args) for flag in WRITE_FLAGS)):
                    out.append((paths[0], call))
            elif call in BY_PATH:
                out.extend((paths[index], call) for index in BY_PATH[call] if index < len(paths))
                if call in RENAMES and len(paths) > 1 and paths[0] in dirty:
                    dirty.discard(paths[0])
                    if unsynced is not None:
                        unsynced.append((paths[0], paths[1]))
            elif call in BY_FD or call in SYNCS:
                fd = FD_PATH.match(args.split(",", 1)[0].strip())
                target = unquote(fd.group(2)) if fd and fd.group(2) else None
                if target and target.startswith("/") and not target.startswith(("/dev/", "/proc/")):
                    target = os.path.normpath(target)
                    if call in SYNCS:
                        dirty.discard(target)
                    else:
                        out.append((target, call))
                        if call != "fchmod" and call != "fchown":
                            dirty.add(target)
    return out


class Kinds:
    """What a path under the work folder is: "baza", "plik_projektu",
    "plik_uzytkownika", or None outside it."""

    def __init__(self, fixture, folders):
        self.work = fixture.work
        self.folders = folders

    def of(self, path):
        if path != self.work and not path.startswith(self.work + "/"):
            return None
        if path.startswith(os.path.join(self.work, SCRATCH) + "/"):
            return "tymczasowy"
        name = os.path.basename(path)
        stem = next((name[:-len(c)] for c in COMPANIONS if name.endswith(c)), name)
        if stem.endswith(".sqlite") or stem.startswith(".kalviron-nowa-baza-"):
            return "baza"
        if any(path == folder or path.startswith(folder + "/") for folder in self.folders):
            return "plik_projektu"
        return "plik_uzytkownika"


IGNORED = ("/dev/null", "/dev/tty", "/dev/pts/", "/dev/shm/")


def violations(marks, args, writes, kinds, existed):
    """The writes the marks of a run with `args` do not allow.  A run not
    marked as writing the database may still open it for writing and not
    write it, and make, use and remove the database's -shm index (read marks,
    no data) and an empty -wal that was not there before: the engine reads a
    logged database so, leaving nothing beside it (the digests show the
    database, its -wal and its journal as they were)."""
    allowed = command_runs.marks_of(marks, args)
    out = []
    for path, call in writes:
        if path.startswith(IGNORED):
            continue
        kind = kinds.of(path)
        if kind is None:
            out.append("%s poza folderem pracy (%s)" % (path, call))
            continue
        if kind == "tymczasowy" or any(mark[kind] for mark in allowed):
            continue
        if kind == "baza" and reading_use(path, call, existed):
            continue
        out.append("%s: %s (%s), bez znaku w tabeli" % (kind, path, call))
    return sorted(set(out))


def reading_use(path, call, existed):
    if path.endswith(".sqlite"):
        return call in OPENS
    if path.endswith(".sqlite-shm"):
        return True
    if path.endswith(".sqlite-wal"):
        return path not in existed and call in OPENS | {"fchown", "unlink"}
    return False


def digests(fixture):
    """The database files of the fixture (not the -shm index, which holds no
    data) by their digests."""
    out = {}
    for suffix in ("", "-wal", "-journal"):
        path = fixture.database + suffix
        if os.path.exists(path):
            with open(path, "rb") as handle:
                out[suffix] = hashlib.sha256(handle.read()).hexdigest()
    return out


def run_traced(fixture, args, trace):
    command = ["strace", "-f", "-qq", "-y", "-s", "0", "-o", trace, "-e", "trace=" + ",".join(TRACED),
               *fixture.command(args)]
    tmp = os.path.join(fixture.work, SCRATCH)
    os.makedirs(tmp, exist_ok=True)
    return subprocess.run(command, capture_output=True, cwd=fixture.work, timeout=900,
                          env=command_runs.traced_env({"TMPDIR": tmp, "HOME": os.path.join(fixture.work, ".dom")}))


def main():
    if shutil.which("strace") is None:
        fail("brak programu strace (scripts/install-deps)")
    entries = command_runs.table(TABLE)
    os.makedirs(WORK, exist_ok=True)
    fixture = command_runs.Fixture(KALVIRON, os.path.abspath(EXAMPLES), os.path.abspath(SAMPLES),
                                   os.path.join(WORK, "praca"))

    # Every entry and every mark's option or action has a run.
    runs = command_runs.RUNS
    for name, marks in entries.items():
        own = [args for args in runs if name in (command_runs.entry_of(args), args[0])]
        if not own:
            fail("polecenie %r z tabeli nie ma przebiegu w tym tescie (tools/tests/command_runs.py)" % name)
        for mark in marks:
            if not any(command_runs.holds(mark, args) for args in own):
                fail("znak %r polecenia %r nie ma przebiegu w tym tescie" % (mark["gdy"], name))
    for args in runs:
        if command_runs.entry_of(args) not in entries:
            fail("przebieg %r: nie ma takiego polecenia w tabeli" % args)

    fixture.make()
    trace = os.path.join(WORK, "slad.txt")
    problems, recorded = [], []
    for args in runs:
        fixture.restore()
        folders_before = fixture.project_folders()
        before = digests(fixture)
        existed = {fixture.database + suffix for suffix in COMPANIONS if os.path.exists(fixture.database + suffix)}
        proc = run_traced(fixture, args, trace)
        name = command_runs.entry_of(args)
        shown = " ".join(args)
        if proc.returncode != 0:
            problems.append("%s: kod %d: %s" % (shown, proc.returncode, proc.stderr.decode(errors="replace")[-800:]))
            continue
        kinds = Kinds(fixture, folders_before | fixture.project_folders())
        unsynced = []
        writes = written_paths(trace, fixture.work, unsynced)
        # A file put at its name is whole on the disk first: its data synced
        # after its last write, before the rename.
        for source, target in unsynced:
            if kinds.of(target) not in (None, "tymczasowy"):
                problems.append("%s: plik %s przemianowany na %s bez zsynchronizowania danych" %
                                (" ".join(args), source, target))
        marks = entries[name] + (entries.get("document", []) if name.startswith("document ") else [])
        found = violations(marks, args, writes, kinds, existed)
        if found:
            problems.append("%s (kod %d):\n    %s" % (shown, proc.returncode, "\n    ".join(found)))
        if not any(mark["baza"] for mark in command_runs.marks_of(marks, args)) and digests(fixture) != before:
            problems.append("%s: polecenie tylko czytajace baze zmienilo baze, jej -wal lub dziennik" % shown)
        print("%-70.70s kod %d, zapisow %d" % (shown, proc.returncode, len(writes)))
        scratch = os.path.join(fixture.work, SCRATCH)
        if os.path.isdir(scratch) and os.listdir(scratch):
            problems.append("%s: zostawil w folderze tymczasowym %s" % (shown, ", ".join(os.listdir(scratch))))
        left = {fixture.database + suffix for suffix in COMPANIONS if os.path.exists(fixture.database + suffix)}
        if not any(mark["baza"] for mark in command_runs.marks_of(marks, args)) and left - existed:
            problems.append("%s: zostawil obok bazy %s" % (shown, ", ".join(sorted(left - existed))))
        recorded.append((args, marks, writes, kinds, existed))
    if problems:
        fail("zapisy bez znaku w tabeli polecen:\n  " + "\n  ".join(problems))

    # Each mark that a run needed, taken away, lets the check find that run's
    # write: the check sees what the marks allow.
    needed = 0
    for name, marks in entries.items():
        for mark in marks:
            if not command_runs.writing(mark):
                continue
            caught = [args for args, run_marks, writes, kinds, existed in recorded
                      if command_runs.entry_of(args) == name
                      and violations([m for m in run_marks if m is not mark], args, writes, kinds, existed)]
            if caught:
                needed += 1
            else:
                print("uwaga: znak %r polecenia %r: zaden przebieg go nie potrzebowal" % (mark["gdy"], name))
    if needed == 0:
        fail("zaden znak tabeli nie byl potrzebny: test nie widzi zapisow")
    print("%d przebiegow, %d znakow zapisu potrzebnych" % (len(runs), needed))
    fixture.remove()
    os.remove(trace)


if __name__ == "__main__":
    main()
