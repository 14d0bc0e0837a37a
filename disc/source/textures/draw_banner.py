#!/usr/bin/env python3
"""Draws the save banner (192 x 64) and icon (48 x 48) as PNG files beside
this script: a night sky with a crescent moon over the hills. The pictures
are the project's own, drawn here from numbers alone."""

import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import write_png  # noqa: E402


def sky(x, y, width, height):
    t = y / (height - 1)
    return [int(20 + 40 * t), int(24 + 50 * t), int(70 + 90 * t)]


def crescent(x, y, cx, cy, r):
    inside = math.hypot(x - cx, y - cy) <= r
    bite = math.hypot(x - (cx + r * 0.45), y - (cy - r * 0.25)) <= r * 0.85
    return inside and not bite


def banner(x, y):
    colour = sky(x, y, 192, 64)
    if (x * 7 + y * 13) % 97 == 0 and y < 40:
        colour = [230, 230, 200]
    if crescent(x, y, 150, 20, 12):
        colour = [250, 240, 190]
    hill = 50 + 6 * math.sin(x / 18.0) + 3 * math.sin(x / 7.0)
    if y >= hill:
        colour = [30, 60 + int(20 * math.sin(x / 11.0)), 40]
    return colour + [255]


def icon(x, y):
    colour = sky(x, y, 48, 48)
    if crescent(x, y, 22, 22, 15):
        colour = [250, 240, 190]
    return colour + [255]


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "banner.png"), 192, 64, banner)
write_png(os.path.join(here, "icon.png"), 48, 48, icon)
