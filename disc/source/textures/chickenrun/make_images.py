#!/usr/bin/env python3
"""Draws the herding level's images beside this script: the chickens'
reference size (chickenRef.png, 32 x 32), four walk frames and three scared
frames (chickenWalk01..04, chickenScared01..03, 32 x 32, facing left; the
game mirrors them), the landing shadow (chickenShadow.png), and the field,
coop building, dog, feather and digit images (herdField, herdCoop,
herdDog, herdFeather, herdDigit0..9). Pure Python, so the same images come out
everywhere; run it again to rewrite them."""
import os
import sys

sys.dont_write_bytecode = True  # leave no cache folder in the disc sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png as write_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel):
    write_file(os.path.join(HERE, name + ".png"), width, height, pixel)


CLEAR = (0, 0, 0, 0)


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0


def chicken(step, scared):
    """A white hen seen from the side, facing left: body, head, comb, beak,
    and legs that swing with the step (wings up when scared)."""
    swing = [-3, 0, 3, 0][step % 4]

    def pixel(x, y):
        if in_ellipse(x, y, 10, 9, 3, 2) and scared:
            return (255, 255, 255, 255)  # a raised wing
        if in_ellipse(x, y, 9, 6, 2.5, 2) or in_ellipse(x, y, 11, 5, 2, 1.5):
            return (220, 30, 30, 255)  # comb
        if 2 <= x <= 5 and 10 <= y <= 11:
            return (240, 160, 20, 255)  # beak
        if in_ellipse(x, y, 9, 11, 4, 4):
            eye = x == 8 and y == 10
            return (20, 20, 20, 255) if eye else (250, 250, 245, 255)
        if in_ellipse(x, y, 17, 18, 10, 7):
            wing = in_ellipse(x, y, 19, 17, 5, 3)
            return (225, 225, 215, 255) if wing else (250, 250, 245, 255)
        for leg in (14 + swing, 20 - swing):
            if 24 <= y <= 29 and abs(x + 0.5 - (leg + (y - 24) * 0.0)) < 1.0:
                return (240, 160, 20, 255)
        return CLEAR

    return pixel


def shadow(x, y):
    return (0, 0, 0, 160) if in_ellipse(x, y, 16, 8, 15, 7) else CLEAR


def field(x, y):
    # Grass with a soft, fixed pattern of lighter blades.
    blade = (x * 7 + y * 13) % 11 == 0
    return (70, 150, 60, 255) if blade else (60, 135, 50, 255)


# The coop building seen from above, 256 x 128 pixels over the herding
# entity's built-in coop shape: x runs from -4 to 254 of the shape (258/256
# of a unit a pixel; the level scales it back), y from 37 to 165. Two huts
# with straw inside (the entity's hut boxes), a roof between them, a front
# wall with a door to each hut, and a ramp down from each door.
SHAPE_X0, SHAPE_X1, SHAPE_Y0 = -4.0, 254.0, 37.0
HUTS = ((0, 110), (146, 250))
DOORS = ((69, 112), (144, 186))


def coop(x, y):
    gx = SHAPE_X0 + (x + 0.5) * (SHAPE_X1 - SHAPE_X0) / 256.0
    gy = SHAPE_Y0 + y + 0.5
    for left, right in DOORS:
        if left <= gx < right and 118 <= gy < 158:
            # The ramp's slats, darker at their sides.
            if gx < left + 3 or gx >= right - 3:
                return (110, 70, 35, 255)
            return (190, 140, 80, 255) if int(gy) % 6 else (140, 95, 50, 255)
        if left <= gx < right and 100 <= gy < 135:
            # The doorway's floor.
            return (95, 60, 30, 255) if (int(gy) // 4) % 2 else (85, 52, 26, 255)
    if not (SHAPE_X0 <= gx < SHAPE_X1 and SHAPE_Y0 <= gy < 135):
        return CLEAR
    for left, right in HUTS:
        if left + 3 <= gx < right - 3 and 43 <= gy < 97:
            # Straw, with a fixed scatter of darker stalks.
            stalk = (int(gx) * 5 + int(gy) * 11) % 13 == 0
            return (190, 150, 70, 255) if stalk else (225, 190, 110, 255)
    if HUTS[0][1] <= gx < HUTS[1][0] and gy < 100:
        # The roof between the huts, in rows of tiles.
        return (150, 40, 30, 255) if int(gy) % 8 == 0 else (185, 60, 45, 255)
    # Walls: planks, with a dark edge round the building.
    edge = gx < SHAPE_X0 + 2 or gx >= SHAPE_X1 - 2 or gy < SHAPE_Y0 + 2 or gy >= 133
    if edge:
        return (70, 40, 20, 255)
    return (150, 100, 50, 255) if (int(gy) // 4) % 2 == 0 else (130, 85, 40, 255)


def dog(x, y):
    """A dog from above, nose up, in light greys: the level tints it with
    its player's colour; the nose and eyes stay dark."""
    if in_ellipse(x, y, 16, 5, 2, 2):
        return (20, 20, 20, 255)  # nose
    if (x in (13, 18)) and 8 <= y <= 9:
        return (20, 20, 20, 255)  # eyes
    if in_ellipse(x, y, 9, 10, 3, 5) or in_ellipse(x, y, 23, 10, 3, 5):
        return (120, 120, 120, 255)  # ears
    if in_ellipse(x, y, 16, 9, 6, 6):
        return (250, 250, 250, 255)  # head
    if in_ellipse(x, y, 16, 20, 7, 10):
        return (225, 225, 225, 255) if in_ellipse(x, y, 16, 22, 4, 6) else (250, 250, 250, 255)
    if 15 <= x <= 16 and 29 <= y <= 31:
        return (200, 200, 200, 255)  # tail
    return CLEAR


def feather(x, y):
    return (255, 255, 255, 220) if in_ellipse(x, y, 8, 8, 3, 7) else CLEAR


# Seven segments: top, upper right, lower right, bottom, lower left, upper
# left, middle.
SEGMENTS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"]


def digit(n):
    lit = SEGMENTS[n]

    def pixel(x, y):
        on = (
            ("a" in lit and y <= 1 and 1 <= x <= 6)
            or ("g" in lit and 7 <= y <= 8 and 1 <= x <= 6)
            or ("d" in lit and y >= 14 and 1 <= x <= 6)
            or ("f" in lit and x <= 1 and 1 <= y <= 7)
            or ("b" in lit and x >= 6 and 1 <= y <= 7)
            or ("e" in lit and x <= 1 and 8 <= y <= 14)
            or ("c" in lit and x >= 6 and 8 <= y <= 14)
        )
        return (255, 255, 255, 255) if on else CLEAR

    return pixel


def main():
    write_png("chickenRef", 32, 32, lambda x, y: (255, 255, 255, 255))
    for frame in range(1, 5):
        write_png("chickenWalk%02d" % frame, 32, 32, chicken(frame - 1, False))
    for frame in range(1, 4):
        write_png("chickenScared%02d" % frame, 32, 32, chicken(frame, True))
    write_png("chickenShadow", 32, 16, shadow)
    write_png("herdField", 64, 64, field)
    write_png("herdCoop", 256, 128, coop)
    write_png("herdDog", 32, 32, dog)
    write_png("herdFeather", 16, 16, feather)
    for n in range(10):
        write_png("herdDigit%d" % n, 8, 16, digit(n))


if __name__ == "__main__":
    main()
