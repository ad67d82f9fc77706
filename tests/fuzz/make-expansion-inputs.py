#!/usr/bin/env python3
"""Writes the regression inputs for shared collections in annotation archives.

A binary property list may reference one array from many places. Read again
for every reference, seven levels of arrays that each point eight times at the
next expand a 216-byte archive into about 2.4 million values, and a clipboard
entry that lists that archive 10,000 times multiplies it again. Both files are
kept as regression inputs of the archive targets and read by the unit tests:

  make-expansion-inputs.py [folder]   (default: the regressions folder here)
"""
import os
import plistlib
import sys

here = os.path.dirname(os.path.abspath(__file__))
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "regressions")

# plistlib writes a list object once and refers to it from every place it
# appears, which is exactly the sharing the reader must not multiply. The
# arrays sit under a key no graphic reads, so that but for them the archive is
# a plain pen stroke that decodes: every copy in the entry costs the whole
# expansion.
chain = [{"x": 1.0}]
for _ in range(7):
    chain = [chain] * 8
archive = plistlib.dumps(
    {"$archiver": "KivraKeyedArchive", "$version": 1, "$top": {"$class": "Pen", "shared": chain}},
    fmt=plistlib.FMT_BINARY, sort_keys=True)
# A list of the same archive (data, written once) 10,000 times.
entry = plistlib.dumps([archive] * 10000, fmt=plistlib.FMT_BINARY)

for target, name, data in (("keyed_unarchiver", "shared-arrays.bplist", archive),
                           ("pasteboard", "shared-arrays-entry.bplist", plistlib.dumps([archive], fmt=plistlib.FMT_BINARY)),
                           ("pasteboard", "shared-arrays-10000.bplist", entry)):
    os.makedirs(os.path.join(folder, target), exist_ok=True)
    with open(os.path.join(folder, target, name), "wb") as out:
        out.write(data)
    print(f"{target}/{name}: {len(data)} bytes")
