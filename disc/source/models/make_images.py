#!/usr/bin/env python3
# Writes the scenery models' texture images beside this script: a checker
# for the floor, stripes for the pillar, grain for the fence posts (64 × 64,
# 8-bit RGB). Plain Python, no imaging library.
import os
import struct
import zlib

SIZE = 64


def write_png(path, pixel):
    rows = b"".join(b"\x00" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                  chunk(b"IEND", b""))


def checker(x, y):
    return (200, 196, 184) if ((x // 32) + (y // 32)) % 2 == 0 else (96, 104, 128)


def stripes(x, y):
    return (220, 220, 210) if (y // 8) % 2 == 0 else (150, 60, 50)


def grain(x, y):
    shade = 20 if (x + (y // 16) * 3) % 11 < 3 else 0
    return (150 - shade, 100 - shade, 55 - shade // 2)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "floorChecker.png"), checker)
write_png(os.path.join(here, "pillarStripes.png"), stripes)
write_png(os.path.join(here, "fenceWood.png"), grain)
