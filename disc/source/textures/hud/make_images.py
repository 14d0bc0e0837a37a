#!/usr/bin/env python3
"""Draws the lobby HUD's image beside this script: badge.png (32 x 32, a gold
ring around a dark blue disc with a white star-like cross in the middle, clear
outside the ring). Pure Python, so the same image comes out everywhere; run
it again to rewrite it."""
import math
import os
import struct
import zlib


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0 to 255."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


def badge(x, y):
    dx, dy = x + 0.5 - 16, y + 0.5 - 16
    r = math.hypot(dx, dy)
    if r > 15:
        return (0, 0, 0, 0)
    if r > 12:
        return (230, 180, 40, 255)
    if abs(dx) < 2 and abs(dy) < 8 or abs(dy) < 2 and abs(dx) < 8:
        return (255, 255, 255, 255)
    return (30, 50, 140, 255)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "badge.png"), 32, 32, badge)
