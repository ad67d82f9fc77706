#!/usr/bin/env python3
"""Writes the regression inputs of hostile annotation archives.

A binary property list may reference one array from many places. Read again
for every reference, seven levels of arrays that each point eight times at the
next expand a 216-byte archive into about 2.4 million values, and a clipboard
entry that lists that archive 10,000 times multiplies it again. Both files are
kept as regression inputs of the archive targets and read by the unit tests:

An image graphic's PNG may declare any size: a one-bit grey picture of
20,000 x 20,000 pixels, all black, compresses to about 50 KB, and would be
decoded (400 million pixels) and converted to colour before anything looked at
it. The image decoders refuse it from its header.

  make-archive-inputs.py [folder]   (default: the regressions folder here)
"""
import os
import plistlib
import struct
import sys
import zlib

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



def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


side = 20000
rows = (b"\x00" + bytes(side // 8)) * side
huge_png = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))
huge_image = plistlib.dumps(
    {"$archiver": "KivraKeyedArchive", "$version": 1,
     "$top": {"$class": "Image", "imageData": huge_png, "hasShadow": False}},
    fmt=plistlib.FMT_BINARY, sort_keys=True)

for target, name, data in (("keyed_unarchiver", "shared-arrays.bplist", archive),
                           ("pasteboard", "shared-arrays-entry.bplist", plistlib.dumps([archive], fmt=plistlib.FMT_BINARY)),
                           ("pasteboard", "shared-arrays-10000.bplist", entry),
                           ("keyed_unarchiver", "image-20000x20000.bplist", huge_image)):
    os.makedirs(os.path.join(folder, target), exist_ok=True)
    with open(os.path.join(folder, target, name), "wb") as out:
        out.write(data)
    print(f"{target}/{name}: {len(data)} bytes")
