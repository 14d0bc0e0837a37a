# What the program's window shows now (engine_window.py), as the screen
# reads it: prints "disc screen" when the picture is white text on black
# (nearly all of it dark, a few hundred white pixels), else what it holds.
# Exit status 1 when there is no such window.
# Usage: window_picture.py
import ctypes
import sys

from engine_window import Window, find, x11


class Attributes(ctypes.Structure):
    # XWindowAttributes: its first fields, then room for the rest.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Attributes)]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("window_picture: no display")
target = find(display)
if target is None:
    x11.XCloseDisplay(display)
    sys.exit(1)
attributes = Attributes()
x11.XGetWindowAttributes(display, target, ctypes.byref(attributes))
image = x11.XGetImage(display, target, 0, 0, attributes.width, attributes.height, ALL_PLANES, Z_PIXMAP)
if not image:
    sys.exit("window_picture: the window's picture cannot be read")
dark = white = other = 0
for y in range(0, attributes.height, 3):
    for x in range(0, attributes.width, 3):
        pixel = x11.XGetPixel(image, x, y)
        r, g, b = (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255
        if max(r, g, b) < 40:
            dark += 1
        elif min(r, g, b) > 200:
            white += 1
        else:
            other += 1
x11.XDestroyImage(image)
x11.XCloseDisplay(display)
total = dark + white + other
if total > 0 and dark >= 0.9 * total and white >= 20:
    print("disc screen")
else:
    print(f"not the disc screen: {dark} dark, {white} white and {other} other pixels of {total}")
