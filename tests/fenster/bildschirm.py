#!/usr/bin/env python3
"""Reads what the X screen shows, for the window tests.

  bildschirm.py zaehle RRGGBB X Y W H          pixels of exactly that colour in the rectangle
  bildschirm.py breite RRGGBB X Y W H          width of the bounding box of that colour (0: none)
  bildschirm.py warte RRGGBB X Y W H ab|mind|unter N SEKUNDEN
                                               waits until the count is >= N and the picture is
                                               still (ab), >= N (mind) or < N (unter); exit 1 on
                                               time-out
  bildschirm.py warte-breite RRGGBB X Y W H MIN MAX SEKUNDEN
                                               waits until the colour's width is in [MIN, MAX]
                                               and the picture is still
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


anzeige = x11.XOpenDisplay(None)
if not anzeige:
    sys.exit("no display")
wurzel = x11.XDefaultRootWindow(anzeige)


def pixel(x, y, w, h):
    p = x11.XGetImage(anzeige, wurzel, x, y, w, h, 0xFFFFFFFF, 2)
    if not p:
        sys.exit("XGetImage failed")
    bild = XImage.from_address(p)
    zeile = bild.bytes_per_line
    daten = ctypes.string_at(bild.data, zeile * bild.height)
    x11.XFree(bild.data)
    x11.XFree(p)
    return daten, zeile


def farbe(text):
    r, g, b = bytes.fromhex(text)
    return bytes([b, g, r])


def treffer(daten, zeile, w, h, f):
    for y in range(h):
        z = daten[y * zeile:y * zeile + 4 * w]
        for x in range(w):
            if z[4 * x:4 * x + 3] == f:
                yield x, y


def zaehle(f, x, y, w, h):
    daten, zeile = pixel(x, y, w, h)
    return sum(daten[k * zeile:k * zeile + 4 * w][i:i + 3] == f
               for k in range(h) for i in range(0, 4 * w, 4))


def breite(f, x, y, w, h):
    daten, zeile = pixel(x, y, w, h)
    xs = [px for px, _ in treffer(daten, zeile, w, h, f)]
    return max(xs) - min(xs) + 1 if xs else 0


befehl, f = sys.argv[1], farbe(sys.argv[2])
x, y, w, h = map(int, sys.argv[3:7])
if befehl == "zaehle":
    print(zaehle(f, x, y, w, h))
elif befehl == "breite":
    print(breite(f, x, y, w, h))
elif befehl == "warte":
    art, n, frist = sys.argv[7], int(sys.argv[8]), float(sys.argv[9])
    ende = time.monotonic() + frist
    vorher = None
    while time.monotonic() < ende:
        jetzt = pixel(x, y, w, h)[0]
        z = zaehle(f, x, y, w, h)
        # The progress view never stands still (its running mark pulses).
        if {"ab": z >= n and jetzt == vorher, "mind": z >= n, "unter": z < n}[art]:
            print(z)
            sys.exit(0)
        vorher = jetzt
        time.sleep(0.2)
    print(zaehle(f, x, y, w, h))
    sys.exit(1)
elif befehl == "warte-breite":
    von, bis, frist = int(sys.argv[7]), int(sys.argv[8]), float(sys.argv[9])
    ende = time.monotonic() + frist
    vorher = None
    while time.monotonic() < ende:
        jetzt = pixel(x, y, w, h)[0]
        b = breite(f, x, y, w, h)
        if von <= b <= bis and jetzt == vorher:
            print(b)
            sys.exit(0)
        vorher = jetzt
        time.sleep(0.2)
    print(breite(f, x, y, w, h))
    sys.exit(1)
else:
    sys.exit(__doc__)
