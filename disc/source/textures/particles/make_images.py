#!/usr/bin/env python3
"""Draws the particle images beside this script: spark.png (16 x 16, a white
glow with a bright core), puff.png (32 x 32, a soft grey cloud) and
atlas.png (64 x 64, a 4 x 4 atlas of 16 x 16 frames whose glow grows and
fades from frame 0 to frame 15). Pure Python, so the same images come out
everywhere; run it again to rewrite them."""
import math
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png  # noqa: E402


def clamp(v):
    return max(0, min(255, int(round(v))))


def radial(x, y, size):
    """Distance of the pixel centre from the image centre, 0 to 1 at the edge."""
    c = size / 2.0
    return math.hypot(x + 0.5 - c, y + 0.5 - c) / c


def spark(x, y):
    d = radial(x, y, 16)
    glow = max(0.0, 1.0 - d) ** 2
    core = 1.0 if d < 0.2 else 0.0
    a = clamp(255 * max(glow, core))
    return (255, clamp(230 + 25 * core), clamp(180 + 75 * core), a)


def puff(x, y):
    d = radial(x, y, 32)
    # A lumpy edge: the radius wobbles with the angle.
    angle = math.atan2(y + 0.5 - 16, x + 0.5 - 16)
    edge = 0.85 + 0.1 * math.sin(5 * angle)
    a = clamp(200 * max(0.0, 1.0 - d / edge) ** 1.5)
    return (200, 200, 205, a)


def atlas(x, y):
    frame = (y // 16) * 4 + (x // 16)
    d = radial(x % 16, y % 16, 16)
    t = frame / 15.0
    radius = 0.3 + 0.7 * t
    fade = 1.0 - 0.8 * t
    a = clamp(255 * fade * max(0.0, 1.0 - d / radius))
    return (255, clamp(255 - 120 * t), clamp(120 - 100 * t), a)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(here, "spark.png"), 16, 16, spark)
    write_png(os.path.join(here, "puff.png"), 32, 32, puff)
    write_png(os.path.join(here, "atlas.png"), 64, 64, atlas)
