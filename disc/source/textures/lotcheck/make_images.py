#!/usr/bin/env python3
"""Draws the boot's pictures beside this script, 320 x 224 each, in colours
whose 5-bit channels widen back to themselves (0, 33, 66, 132, 198, 255), so
that the texture keeps them exactly:

- strap_<language>_43.png and strap_<language>_169.png: the wrist-strap
  notice of each language folder: a white remote on dark blue with the
  gold strap looped round a wrist, and under it as many gold squares as the
  language's number (1 English ... 8 Dutch), so that the languages tell
  apart. The 16:9 picture is drawn three quarters as wide about the middle,
  as it is stretched over a wider screen.
- legal_US.png, legal_EU.png: the legal notice on light grey: dark blue
  lines of "text", and the region's mark at the right (three red stripes for
  US, a ring of gold dots for EU).

Pure Python, so the same images come out everywhere; run it again to
rewrite them."""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png  # noqa: E402

WIDTH, HEIGHT = 320, 224
BLUE = (33, 66, 132)
WHITE = (255, 255, 255)
GOLD = (255, 198, 33)
GREY = (198, 198, 198)
RED = (255, 0, 0)
LANGUAGES = ["English", "German", "French_US", "French_EU", "Spanish_US", "Spanish_EU", "Italian", "Dutch"]


def strap(number, squeeze):
    def pixel(x, y):
        # Picture coordinates: the 16:9 picture squeezed about the middle.
        px = (x + 0.5 - WIDTH / 2) / squeeze + WIDTH / 2
        py = y + 0.5
        # The remote, upright in the middle left.
        if 120 <= px < 152 and 40 <= py < 160:
            return WHITE + (255,)
        # The wrist, a disc at the right, and the strap's ring round it.
        r = math.hypot(px - 204, py - 100)
        if r < 20:
            return WHITE + (255,)
        if 26 <= r < 32 or (152 <= px < 178 and 96 <= py < 104):
            return GOLD + (255,)
        # The language's squares along the bottom.
        for i in range(number):
            left = WIDTH / 2 - number * 10 + i * 20 + 4
            if left <= px < left + 12 and 184 <= py < 196:
                return GOLD + (255,)
        return BLUE + (255,)
    return pixel


def legal(us):
    def pixel(x, y):
        if 24 <= x < 200 and any(40 + 24 * i <= y < 52 + 24 * i for i in range(6)):
            return BLUE + (255,)
        if us and 232 <= x < 296 and any(72 + 32 * i <= y < 88 + 32 * i for i in range(3)):
            return RED + (255,)
        if not us:
            for i in range(12):
                a = 2 * math.pi * i / 12
                if math.hypot(x + 0.5 - (264 + 36 * math.cos(a)), y + 0.5 - (112 + 36 * math.sin(a))) < 6:
                    return GOLD + (255,)
            if math.hypot(x + 0.5 - 264, y + 0.5 - 112) < 48:
                return BLUE + (255,)
        return GREY + (255,)
    return pixel


here = os.path.dirname(os.path.abspath(__file__))
for number, language in enumerate(LANGUAGES, start=1):
    write_png(os.path.join(here, "strap_%s_43.png" % language), WIDTH, HEIGHT, strap(number, 1.0))
    write_png(os.path.join(here, "strap_%s_169.png" % language), WIDTH, HEIGHT, strap(number, 0.75))
write_png(os.path.join(here, "legal_US.png"), WIDTH, HEIGHT, legal(True))
write_png(os.path.join(here, "legal_EU.png"), WIDTH, HEIGHT, legal(False))
