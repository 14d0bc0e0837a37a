#!/usr/bin/env python3
# Writes the scenery models' texture images beside this script: a checker
# for the floor, stripes for the pillar, grain for the fence posts (64 × 64,
# 8-bit RGB). Plain Python, no imaging library.
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import write_png  # noqa: E402

SIZE = 64


def checker(x, y):
    return (200, 196, 184) if ((x // 32) + (y // 32)) % 2 == 0 else (96, 104, 128)


def stripes(x, y):
    return (220, 220, 210) if (y // 8) % 2 == 0 else (150, 60, 50)


def grain(x, y):
    shade = 20 if (x + (y // 16) * 3) % 11 < 3 else 0
    return (150 - shade, 100 - shade, 55 - shade // 2)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "floorChecker.png"), SIZE, SIZE, checker, channels=3)
write_png(os.path.join(here, "pillarStripes.png"), SIZE, SIZE, stripes, channels=3)
write_png(os.path.join(here, "fenceWood.png"), SIZE, SIZE, grain, channels=3)
