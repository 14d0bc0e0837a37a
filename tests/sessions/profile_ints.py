#!/usr/bin/env python3
"""Prints the integers a saved player profile holds, "name value" a line.

The profile file (services/save/FORMAT.md): a 32-byte header, then the
image, whose integers are 256 entries of 64 bytes from offset 16,400: a
name of 60 bytes ended by a 0 byte (a first byte of 0: a free entry), then
the value, 32-bit big-endian and signed.

Usage: profile_ints.py moonv.bin
"""
import struct
import sys

HEADER = 32
INTS = 16400
ENTRY = 64
NAME = 60
SIZE = 511488


def profile_ints(path):
    with open(path, "rb") as profile:
        data = profile.read()
    if len(data) != SIZE:
        raise ValueError("%s is %d bytes, not %d" % (path, len(data), SIZE))
    values = {}
    for entry in range(256):
        at = HEADER + INTS + entry * ENTRY
        name = data[at:at + NAME].split(b"\0", 1)[0]
        if not name:
            continue
        values[name.decode("latin-1")] = struct.unpack(">i", data[at + NAME:at + ENTRY])[0]
    return values


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for key, value in sorted(profile_ints(sys.argv[1]).items()):
        print(key, value)
