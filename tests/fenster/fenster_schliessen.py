#!/usr/bin/env python3
"""Asks a window to close the way a window manager does: WM_DELETE_WINDOW (libX11 via ctypes).
Prints the moment the request went out, in nanoseconds since the epoch."""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


fenster = int(sys.argv[1], 0)
anzeige = x11.XOpenDisplay(None)
if not anzeige:
    sys.exit("no display")
e = XEvent()
e.xclient.type = 33  # ClientMessage
e.xclient.window = fenster
e.xclient.message_type = x11.XInternAtom(anzeige, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x11.XInternAtom(anzeige, b"WM_DELETE_WINDOW", 0)
e.xclient.l[1] = 0  # CurrentTime
if not x11.XSendEvent(anzeige, fenster, 0, 0, ctypes.byref(e)):
    sys.exit("XSendEvent failed")
x11.XFlush(anzeige)
print(time.time_ns())
x11.XCloseDisplay(anzeige)
