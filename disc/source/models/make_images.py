#!/usr/bin/env python3
# Writes the scenery models' texture images beside this script: a checker
# for the floor, stripes for the pillar, grain for the fence posts, stone
# for the slope and a sky picture for the floor patch (64 × 64, 8-bit RGB),
# and the shadow blob's soft shade (32 × 32, black with alpha falling from
# the middle to the rim). Plain Python, no imaging library.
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


def stone(x, y):
    shade = 18 if ((x // 16) + (y // 8)) % 3 == 0 else (8 if (x * 7 + y * 3) % 13 < 2 else 0)
    return (178 - shade, 170 - shade, 150 - shade)


def sky(x, y):
    # A sky darkening upwards over a green band, a sun on the left: which
    # way the picture is mirrored shows on the patch.
    if (x - 14) * (x - 14) + (y - 18) * (y - 18) < 64:
        return (250, 230, 120)
    if y > 44:
        return (70, 140, 80)
    return (90 + y * 2, 130 + y * 2, 220)


BLOB = 32


def blob_shade(x, y):
    dx = (x + 0.5) / BLOB * 2.0 - 1.0
    dy = (y + 0.5) / BLOB * 2.0 - 1.0
    r = min(1.0, (dx * dx + dy * dy) ** 0.5)
    return (0, 0, 0, int(round(170 * (1.0 - r * r))))


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "floorChecker.png"), SIZE, SIZE, checker, channels=3)
write_png(os.path.join(here, "pillarStripes.png"), SIZE, SIZE, stripes, channels=3)
write_png(os.path.join(here, "fenceWood.png"), SIZE, SIZE, grain, channels=3)
write_png(os.path.join(here, "slopeStone.png"), SIZE, SIZE, stone, channels=3)
write_png(os.path.join(here, "reflection.png"), SIZE, SIZE, sky, channels=3)
write_png(os.path.join(here, "blobShade.png"), BLOB, BLOB, blob_shade, channels=4)
