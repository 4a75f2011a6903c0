#!/usr/bin/env python3
"""On the demo's project stored before source stamps (the stamps stripped
from every stored parcel list), every run of command_runs.py that names the
project database and that the command table does not mark as writing it
leaves the database, its -wal and its journal as they were, whether it
exits 0 or not; a run that confirms a list says so on the console.

  legacy_stamp_readers_check.py KALVIRON COMMAND_TABLE SOURCE_DIR WORK_DIR
"""
import hashlib
import json
import os
import sqlite3
import subprocess
import sys

kalviron, table, source_dir, work = (os.path.abspath(path) for path in sys.argv[1:5])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import command_runs  # noqa: E402

STAMP = "_operat_source_sha256"
LISTS = ("gml_stan_nowy_data", "gml_przed_podzialem_data")
CONFIRMED = "Uzupelniono odcisk legacy"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def strip_stamps(database):
    """The project database as a project stored before stamps has it: no
    record of a stored list carries its source's stamp.  Returns how many
    lists lost their stamps."""
    stripped = 0
    with sqlite3.connect(database) as connection:
        for project_id, *lists in connection.execute("SELECT id, %s FROM projekty" % ", ".join(LISTS)).fetchall():
            for column, text in zip(LISTS, lists):
                if not text:
                    continue
                items = json.loads(text)
                if not any(isinstance(item, dict) and STAMP in item for item in items):
                    continue
                for item in items:
                    if isinstance(item, dict):
                        item.pop(STAMP, None)
                connection.execute("UPDATE projekty SET %s = ? WHERE id = ?" % column,
                                   (json.dumps(items, ensure_ascii=False), project_id))
                stripped += 1
    connection.close()
    return stripped


def database_files(database):
    """The database and its companions by their digests (absent: None)."""
    out = {}
    for suffix in ("", "-wal", "-journal"):
        path = database + suffix
        if os.path.exists(path):
            with open(path, "rb") as handle:
                out[suffix] = hashlib.sha256(handle.read()).hexdigest()
        else:
            out[suffix] = None
    return out


def main():
    entries = command_runs.table(table)
    fixture = command_runs.Fixture(kalviron, os.path.join(source_dir, "examples"),
                                   os.path.join(source_dir, "tests", "data", "samples"), os.path.join(work, "praca"))
    fixture.make()
    # The pristine copy is the one every run starts from.
    fixture.database, saved = os.path.join(fixture.pristine, "demo", "projekt.sqlite"), fixture.database
    if not check(strip_stamps(fixture.database) > 0, "demo: zaden zapisany wykaz dzialek nie mial odcisku"):
        sys.exit(1)
    fixture.database = saved
    confirmed = 0
    readers = 0
    for args in command_runs.RUNS:
        if command_runs.DB not in args:
            continue
        marks = command_runs.marks_of(entries[command_runs.entry_of(args)], args)
        if any(mark["baza"] for mark in marks):
            continue
        fixture.restore()
        before = database_files(fixture.database)
        proc = subprocess.run(fixture.command(args), capture_output=True, cwd=fixture.work,
                              env=command_runs.traced_env(), timeout=600)
        what = " ".join(args[:2])
        said = proc.stderr.decode(errors="replace")
        check(proc.returncode >= 0, "%s: przerwany sygnalem %d: %s" % (what, -proc.returncode, said[-400:]))
        check(database_files(fixture.database) == before,
              "%s (kod %d) zmienil baze projektu zapisanego przed odciskami: %s" %
              (what, proc.returncode, said[-400:]))
        readers += 1
        confirmed += CONFIRMED in said
    # The forms the issue names confirm a list: the check above saw the
    # road that writes the stamp.
    check(confirmed >= 4, "tylko %d z %d przebiegow potwierdzilo wykaz bez odcisku" % (confirmed, readers))
    print("%d przebiegow czytajacych baze, %d potwierdzilo wykaz bez odcisku" % (readers, confirmed))
    fixture.remove()
    for failure in failures:
        print("BLAD: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
