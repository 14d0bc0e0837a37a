#!/usr/bin/env python3
"""Draws the arena's background pictures beside this script, the camera
impostor's group: arenaSky_0.png (128 x 128, a sky fading from deep blue to a
pale horizon over rolling green hills), arenaSky_1.png (64 x 64, the same
hills at dusk, the partner the impostor finds by name) and arenaCaption.png
(128 x 32, "ARENA" in white block letters on a dark band). Pure Python, so
the same images come out everywhere; run it again to rewrite them."""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png  # noqa: E402


def mix(a, b, t):
    return tuple(int(round(p + (q - p) * t)) for p, q in zip(a, b))


def landscape(size, top, horizon, near_hill, far_hill):
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        far = 0.55 + 0.05 * math.sin(u * 9.0 + 1.0)
        near = 0.68 + 0.06 * math.sin(u * 5.0 + 2.5)
        if v > near:
            return mix(near_hill, (20, 60, 20), (v - near) / (1.0 - near)) + (255,)
        if v > far:
            return far_hill + (255,)
        return mix(top, horizon, min(1.0, v / far)) + (255,)
    return pixel


# "ARENA" in a 5 x 7 block font, one string per row.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
}


def caption(x, y):
    scale, left, top = 3, 14, 5
    column, row = (x - left) // scale, (y - top) // scale
    letter, within = column // 6, column % 6
    if 0 <= row < 7 and 0 <= letter < 5 and within < 5 and x >= left:
        if GLYPHS["ARENA"[letter]][row][within] == "1":
            return (255, 255, 255, 255)
    return (20, 20, 40, 200)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "arenaSky_0.png"), 128, 128,
          landscape(128, (40, 80, 170), (200, 220, 235), (60, 140, 60), (120, 160, 130)))
write_png(os.path.join(here, "arenaSky_1.png"), 64, 64,
          landscape(64, (40, 30, 80), (230, 140, 90), (40, 90, 40), (100, 90, 110)))
write_png(os.path.join(here, "arenaCaption.png"), 128, 32, caption)
