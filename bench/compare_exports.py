#!/usr/bin/env python3
# Usage: bench/compare_exports.py OURS_DIR THEIRS_DIR SOURCE.gml
#
# Compares two folders of GML files written by export-diff of the same edit,
# byte for byte, the export's own time (the run's date and time in the root
# gml:id, the version ids and the description) and the random identifiers of
# new objects (each named by its place among them) left aside; identifiers
# that stand in SOURCE.gml are compared as they are.  Prints "written files:
# the same" or what differs; exit 1 on any difference.
import os, re, sys
UUID = rb"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"
def masked(data, source_ids):
    # The run's own date and time, in every form the export writes it.
    found = re.search(rb"Data: (\d{4})-(\d\d)-(\d\d) ", data)
    if found:
        year, month, day = found.groups()
        data = re.sub(re.escape(year + b"-" + month + b"-" + day) + rb"[T ]\d\d[:-]\d\d[:-]\d\d", b"<time>", data)
        data = re.sub(re.escape(year + month + day) + rb"\d{6}", b"<time>", data)
    # A new object takes a random identifier (and its geometry ids the first
    # eight digits of it): each named by its place among the new ones.
    new_ids = {}
    def rename(found):
        text = found.group(0)
        if text in source_ids:
            return text
        return new_ids.setdefault(text, b"<new %d>" % len(new_ids))
    data = re.sub(UUID, rename, data)
    prefixes = {text[:8]: name for text, name in new_ids.items()}
    return re.sub(rb"geom_([0-9a-f]{8})_", lambda found: b"geom_" + prefixes.get(found.group(1), found.group(1)) + b"_",
                  data)
ours, theirs, source = sys.argv[1:]
source_ids = set(re.findall(UUID, open(source, "rb").read()))
names = sorted(os.listdir(ours))
same = names == sorted(os.listdir(theirs))
for name in names if same else []:
    a = open(os.path.join(ours, name), "rb").read()
    b = open(os.path.join(theirs, name), "rb").read()
    if masked(a, source_ids) != masked(b, source_ids):
        print(f"differs: {name}")
        same = False
print("written files: " + ("the same" if same else f"NOT the same ({names} against {sorted(os.listdir(theirs))})"))
sys.exit(0 if same else 1)
