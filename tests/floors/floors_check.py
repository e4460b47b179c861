#!/usr/bin/env python3
"""Who may include whom: every #include "..." of the tree's C and C++ files
against the floors of docs/design.md.

A folder of a floor includes only itself and the floors below it; a program
includes no other program's header. An include is resolved as the compiler
would: by its first folder (each library's headers are under
FOLDER/include/FOLDER/), or else beside the file that includes it.

    floors_check.py ROOT        check the tree at ROOT; status 1 on a breach
    floors_check.py --self-test check that a breach of each kind is found
"""
import os
import re
import sys
import tempfile

# What each folder may include besides its own files.
ALLOWED = {
    "audformat": set(),
    "wavformat": set(),
    "platform": {"audformat"},  # the policy of how many threads encode
    "frontend": {"platform", "audformat"},
    "tolvane": {"audformat", "wavformat", "platform", "frontend"},
    "meristo": {"audformat", "wavformat", "platform", "frontend"},
    "toolrules": {"audformat", "wavformat"},  # what audkit and the page say and name alike
    "audkit": {"audformat", "wavformat", "platform", "toolrules"},
    "web": {"audformat", "wavformat", "toolrules"},
}
PROGRAMS = {"tolvane", "meristo", "audkit", "web"}
SOURCE = re.compile(r"\.(c|h|cc|cpp|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def folder_of(root, path):
    """The top folder of path under root, or None outside it."""
    relative = os.path.relpath(path, root)
    if relative.startswith(".."):
        return None
    return relative.split(os.sep)[0]


def breaches(root):
    found = []
    for folder, allowed in ALLOWED.items():
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if not SOURCE.search(name):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for included in INCLUDE.findall(text):
                    first = included.split("/")[0]
                    if "/" in included and first in ALLOWED:
                        target = first
                    else:
                        beside = os.path.normpath(os.path.join(directory, included))
                        # A header found by the folder's own include path,
                        # or made by the build: the folder's own.
                        target = folder_of(root, beside) if os.path.exists(beside) else folder
                    if target is None or target == folder or target in allowed:
                        continue
                    kind = ("includes another program's header" if folder in PROGRAMS
                            and target in PROGRAMS else "includes a folder above it")
                    found.append(f"{os.path.relpath(path, root)}: {folder}/ {kind}: "
                                 f'"{included}" ({target}/)')
    return found


def self_test():
    cases = {
        "a program includes another program": ("audkit/x.cpp", '#include "tolvane/aud_to_wav.hpp"'),
        "a program reaches into another beside it": ("audkit/x.cpp", '#include "../meristo/y.hpp"'),
        "the DOS shell includes a program": ("frontend/x.cpp", '#include "meristo/wav_to_aud.hpp"'),
        "platform includes the DOS shell": ("platform/x.cpp", '#include "frontend/run.hpp"'),
        "wavformat includes platform": ("wavformat/x.cpp", '#include "platform/sys_file.hpp"'),
        "audformat includes wavformat": ("audformat/x.cpp", '#include "wavformat/riff_records.hpp"'),
        "the page includes audkit": ("web/x.cpp", '#include "audkit/plan.hpp"'),
        "the tools' rules include audkit": ("toolrules/x.cpp", '#include "audkit/plan.hpp"'),
    }
    failures = 0
    for what, (name, line) in cases.items():
        with tempfile.TemporaryDirectory() as root:
            for folder in ALLOWED:
                os.makedirs(os.path.join(root, folder))
            with open(os.path.join(root, "meristo", "y.hpp"), "w") as header:
                header.write("#pragma once\n")
            with open(os.path.join(root, name), "w") as source:
                source.write(line + "\n")
            if not breaches(root):
                print(f"FAIL: not found: {what}")
                failures += 1
    with tempfile.TemporaryDirectory() as root:
        for folder in ALLOWED:
            os.makedirs(os.path.join(root, folder))
        with open(os.path.join(root, "audkit", "x.cpp"), "w") as source:
            source.write('#include "platform/sys_file.hpp"\n#include "x.hpp"\n'
                         '#include "audformat/aud_reader.hpp"\n')
        if breaches(root):
            print("FAIL: a program's allowed includes are refused")
            failures += 1
    if failures == 0:
        print(f"floors check: each of the {len(cases)} kinds of breach is found")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = breaches(sys.argv[1])
    for line in found:
        print(line)
    if found:
        print(f"FAIL: {len(found)} include(s) across the floors (docs/design.md, Layers)")
        return 1
    print("floors check: every include stays on its floor or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
