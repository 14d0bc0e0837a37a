#!/usr/bin/env python3
"""Draws the always-on state's images beside this script, each 32 x 32 and
clear around its shape: cursorWand_fat.png (a wand from its glowing tip at
the pointer's hot spot, texel (6, 6), down to the bottom right),
cursorJournal.png (a closed book) and cdicon.png (a disc with its hole).
Pure Python, so the same images come out everywhere; run it again to
rewrite them."""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png  # noqa: E402


def wand(x, y):
    px, py = x + 0.5, y + 0.5
    if math.hypot(px - 6.5, py - 6.5) < 4.5:
        return (255, 250, 200, 255)
    # Distance from the stick, the segment (8, 8) to (28, 28).
    t = max(0.0, min(1.0, ((px - 8) + (py - 8)) / 40.0))
    d = math.hypot(px - (8 + 20 * t), py - (8 + 20 * t))
    if d < 2.0:
        return (150, 90, 40, 255)
    if d < 3.0:
        return (40, 20, 10, 255)
    return (0, 0, 0, 0)


def journal(x, y):
    if 6 <= x < 26 and 3 <= y < 29:
        if x < 9:
            return (90, 40, 20, 255)
        if 12 <= x < 23 and 8 <= y < 12:
            return (230, 200, 120, 255)
        return (140, 60, 30, 255)
    return (0, 0, 0, 0)


def cdicon(x, y):
    r = math.hypot(x + 0.5 - 16, y + 0.5 - 16)
    if r > 15 or r < 3:
        return (0, 0, 0, 0)
    if r < 6:
        return (120, 120, 130, 255)
    # A light sheen on the upper left.
    shade = 200 + int(40 * max(0.0, -(x - 16) - (y - 16)) / 22)
    return (shade, shade, min(255, shade + 20), 255)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "cursorWand_fat.png"), 32, 32, wand)
write_png(os.path.join(here, "cursorJournal.png"), 32, 32, journal)
write_png(os.path.join(here, "cdicon.png"), 32, 32, cdicon)
