#!/usr/bin/env python3
"""Fails when two files of one folder of src/ include each other's headers.

A file here is a header and its source together: a.cpp including b.h while b.h or b.cpp
includes a.h ties the two into one unit that can be neither read nor changed alone. The
folders' order among themselves is held by the build (cmake/subsystems.cmake).
"""
import collections
import pathlib
import re
import sys

INCLUDE = re.compile(r'^#include "([a-z_]+)/([a-z0-9_]+)\.h"', re.MULTILINE)


def includes_by_unit(src):
    """(folder, stem) to the stems of its own folder it includes, tests left out."""
    units = collections.defaultdict(set)
    for path in sorted(src.glob("*/*")):
        if path.suffix not in (".h", ".cpp") or path.stem.endswith("_test"):
            continue
        folder = path.parent.name
        for included_folder, stem in INCLUDE.findall(path.read_text()):
            if included_folder == folder and stem != path.stem:
                units[(folder, path.stem)].add(stem)
    return units


def two_way_pairs(units):
    pairs = []
    for (folder, stem), included in sorted(units.items()):
        for other in sorted(included):
            if stem < other and stem in units.get((folder, other), ()):
                pairs.append(f"{folder}/{stem} <-> {folder}/{other}")
    return pairs


def main():
    src = pathlib.Path(sys.argv[1])
    pairs = two_way_pairs(includes_by_unit(src))
    for pair in pairs:
        print(f"includes run both ways: {pair}")
    return 1 if pairs else 0


if __name__ == "__main__":
    sys.exit(main())
