# Closes the program's window as a window manager's close button does: a
# WM_DELETE_WINDOW message to the top-level window titled "engine" on
# DISPLAY (engine_window.py).
# Exit status 0 once sent, 1 when no such window is there.
# Usage: close_window.py
import ctypes
import sys

from engine_window import Atom, Window, find, x11


class ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", Window),
        ("message_type", Atom),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class Event(ctypes.Union):
    # XEvent: 24 longs, whatever the kind.
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("close_window: no display")
target = find(display)
if target is None:
    x11.XCloseDisplay(display)
    sys.exit(1)

event = Event()
event.client.type = 33  # ClientMessage
event.client.window = target
event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.client.format = 32
event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.client.data[1] = 0  # CurrentTime
x11.XSendEvent(display, target, 0, 0, ctypes.byref(event))
x11.XFlush(display)
x11.XCloseDisplay(display)
