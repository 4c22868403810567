#!/usr/bin/env python3
"""Checks the include lines of the tree against the table of docs/HACKING.md.

Every quoted include must name its header from the project root
("client/window.h"), and a folder may include only the folders its row of
the table lists (its own folder always). A test (*_test.cc) may also include
testkit/. The table is read from the rows between the two marker comments
of docs/HACKING.md, so the document and the check cannot drift apart.

    scripts/check-includes.py [ROOT]      check the tree (default: here)
    scripts/check-includes.py --self-test check that the check finds faults
"""
import os
import re
import sys
import tempfile

BEGIN = "<!-- include-table-begin -->"
END = "<!-- include-table-end -->"
SKIP_DIRS = {".git", "build", "corpus"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
FOLDER = re.compile(r"`([a-z0-9_/]+)/`")


def read_table(root):
    """Maps each folder to the set of folders it may include."""
    path = os.path.join(root, "docs", "HACKING.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        sys.exit("check-includes: no include table in %s" % path)
    rows = text.split(BEGIN, 1)[1].split(END, 1)[0]
    table = {}
    for line in rows.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not FOLDER.search(cells[0]):
            continue
        folder = FOLDER.search(cells[0]).group(1)
        table[folder] = {"*"} if "every folder" in cells[1] else set(FOLDER.findall(cells[1]))
    return table


def owner_row(table, folder):
    """The row that governs a folder: its own, else its nearest parent's."""
    while folder:
        if folder in table:
            return folder
        folder = os.path.dirname(folder)
    return None


def check(root):
    table = read_table(root)
    faults = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
        for name in sorted(filenames):
            if not name.endswith((".cc", ".h")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            folder = os.path.dirname(rel)
            row = owner_row(table, folder)
            if row is None:
                faults.append("%s: folder %s has no row in the include table" % (rel, folder))
                continue
            allowed = table[row] | {row, folder}
            if "*" in allowed:
                allowed = None
            if allowed is not None and name.endswith("_test.cc"):
                allowed.add("testkit")
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    target = os.path.dirname(header)
                    where = "%s:%d" % (rel, number)
                    if not target or not os.path.isfile(os.path.join(root, header)):
                        faults.append('%s: "%s" does not name a header from the project root'
                                      % (where, header))
                    elif allowed is not None and owner_row(table, target) not in allowed \
                            and target not in allowed:
                        faults.append('%s: %s/ may not include "%s" (see docs/HACKING.md)'
                                      % (where, row, header))
    return faults


def self_test():
    """A small tree with one allowed, one forbidden and one bare include."""
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text):
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(text)
        write("docs/HACKING.md", "\n".join([
            BEGIN, "| Folder | May include | Why |", "|---|---|---|",
            "| `low/` | none | |", "| `high/` | `low/` | |", "| `testkit/` | `low/` | |", END, ""]))
        write("low/a.h", "")
        write("high/b.h", '#include "low/a.h"\n')
        write("low/c.cc", '#include "high/b.h"\n#include "a.h"\n')
        write("low/c_test.cc", '#include "testkit/t.h"\n')
        write("testkit/t.h", "")
        faults = check(root)
    expected = ['low/c.cc:1: low/ may not include "high/b.h"',
                'low/c.cc:2: "a.h" does not name a header']
    missing = [e for e in expected if not any(f.startswith(e) for f in faults)]
    if missing or len(faults) != len(expected):
        print("check-includes self-test failed; found:\n  " + "\n  ".join(faults))
        return 1
    print("check-includes self-test: the forbidden and the bare include were found")
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = os.path.abspath(argv[1] if len(argv) > 1 else ".")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print("check-includes: %d include lines break the table" % len(faults))
        return 1
    print("check-includes: every include line keeps the table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
