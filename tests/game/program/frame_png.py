# The frames the program dumps (8-bit RGB PNG files) as rows of bytes, for the
# program tests' scripts: read_rows(path) -> (width, height, rows), each row
# width * 3 bytes (red, green, blue); read_rows(path, n) stops after row n - 1.
# A frame read again (a script looking at several pixels of one frame) is
# decoded once.
import functools
import itertools
import operator
import struct
import zlib

_low_byte = (255).__and__


def _unfilter(kind, line, previous):
    """Row `line` (a bytearray, its filter byte removed) with its filter
    undone, given the row above it already undone (zeros for the first)."""
    if kind == 0:
        return line
    if kind == 2:
        # Up: each byte plus the one above; map runs the loop in C.
        return bytearray(map(_low_byte, map(operator.add, line, previous)))
    if kind == 1:
        # Sub: each channel is a running sum along the row.
        for channel in range(3):
            line[channel::3] = bytearray(map(_low_byte, itertools.accumulate(line[channel::3])))
        return line
    if kind == 3:
        for i in range(len(line)):
            left = line[i - 3] if i >= 3 else 0
            line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        return line
    assert kind == 4, "a PNG filter type"
    # Paeth: the neighbour (left a, above b, above left c) nearest a + b - c.
    for i in range(3):
        line[i] = (line[i] + previous[i]) & 255
    for i in range(3, len(line)):
        a, b, c = line[i - 3], previous[i], previous[i - 3]
        pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - c - c)
        line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    return line


@functools.lru_cache(maxsize=16)
def _read(path, row_count):
    data = open(path, "rb").read()
    pos, idat, width, height = 8, [], 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, "an 8-bit RGB frame"
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(b"".join(idat)), width * 3, [], bytearray(width * 3)
    for y in range(height if row_count is None else min(row_count, height)):
        start = y * (stride + 1)
        line = _unfilter(raw[start], bytearray(raw[start + 1:start + 1 + stride]), previous)
        rows.append(line)
        previous = line
    return width, height, tuple(bytes(row) for row in rows)


def read_rows(path, row_count=None):
    """The frame's first row_count rows (all when None)."""
    width, height, rows = _read(path, row_count)
    return width, height, list(rows)


def text_on_black(path):
    """How a frame of the ROM font's white text on black reads: its white
    pixels, its light ones outside the text's area (x 20 to 620, from y 120
    down) and its coloured ones."""
    _, _, rows = read_rows(path)
    white = stray = coloured = 0
    for y, row in enumerate(rows):
        for x in range(len(row) // 3):
            r, g, b = row[3 * x:3 * x + 3]
            if max(r, g, b) - min(r, g, b) > 8:
                coloured += 1
            elif max(r, g, b) > 24 and not (20 <= x < 620 and y >= 120):
                stray += 1
            elif min(r, g, b) >= 230:
                white += 1
    return white, stray, coloured


_LIGHT_BYTES = bytes(int(b > 24) for b in range(256))


def text_area_light(rows, top):
    """A message screen's light: the light bytes in the text's area (x 20 to
    620, from row top down) and whether any byte outside it is light."""
    light = 0
    lit_outside = False
    for y, row in enumerate(rows):
        row = bytes(row)
        if y < top:
            lit_outside |= max(row) > 24
            continue
        lit_outside |= max(row[:3 * 20]) > 24 or max(row[3 * 620:]) > 24
        light += row[3 * 20:3 * 620].translate(_LIGHT_BYTES).count(1)
    return light, lit_outside
