#!/usr/bin/env python3
"""Draws the lobby HUD's image beside this script: badge.png (32 x 32, a gold
ring around a dark blue disc with a white star-like cross in the middle, clear
outside the ring). Pure Python, so the same image comes out everywhere; run
it again to rewrite it."""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png  # noqa: E402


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
