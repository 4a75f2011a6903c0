"""What the Python checks of the command-line host share: a failure list
that check() adds to when two values differ, and run(), which runs kalviron
in the work folder and stops the check on an unexpected exit status."""
import subprocess

failures = []
_host = {}


def start(kalviron, work):
    """The host and the work folder of run()."""
    _host["kalviron"] = kalviron
    _host["work"] = work


def check(what, got, expected):
    if got != expected:
        failures.append("%s: %r, oczekiwano %r" % (what, got, expected))


def run(*args, expect=0):
    proc = subprocess.run([_host["kalviron"], *args], capture_output=True, text=True, cwd=_host["work"])
    if proc.returncode != expect:
        raise SystemExit("kalviron %s: kod %d (oczekiwano %d)\n%s%s" % (" ".join(args), proc.returncode, expect,
                                                                       proc.stdout, proc.stderr))
    return proc
