#!/usr/bin/env python3
"""Starts a window program, times until its start view is painted and reads its memory.

  messen.py <runs> <label> <command...>

"Painted" means: the screen shows at least SCHWELLE pixels of the main button's colour
(#E8813A), which the page only shows once it has the zustand data. Memory: the sum over the
program and all its descendant processes (WebKit runs a web and a network process), peak
(VmHWM) and current (VmRSS), measured after the window has been idle for two seconds.
Prints one JSON line per run."""
import ctypes
import ctypes.util
import json
import os
import signal
import subprocess
import sys
import time

SCHWELLE = 2000
TUFF = bytes([0x3A, 0x81, 0xE8])  # B, G, R in a 32-bit ZPixmap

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
wurzel = x11.XDefaultRootWindow(anzeige)


def tuff_pixel():
    p = x11.XGetImage(anzeige, wurzel, 0, 0, 1280, 1024, 0xFFFFFFFF, 2)
    if not p:
        return 0
    bild = XImage.from_address(p)
    daten = ctypes.string_at(bild.data, bild.bytes_per_line * bild.height)
    x11.XFree(bild.data)
    x11.XFree(p)
    return daten.count(TUFF)


def nachfahren(wurzel_pid):
    kinder = {}
    for eintrag in os.listdir("/proc"):
        if not eintrag.isdigit():
            continue
        try:
            with open(f"/proc/{eintrag}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        kinder.setdefault(ppid, []).append(int(eintrag))
    alle, offen = [], [wurzel_pid]
    while offen:
        p = offen.pop()
        alle.append(p)
        offen.extend(kinder.get(p, []))
    return alle


def speicher_kib(pids, feld):
    summe = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/status") as f:
                for zeile in f:
                    if zeile.startswith(feld + ":"):
                        summe += int(zeile.split()[1])
        except OSError:
            pass
    return summe


def lauf(befehl):
    if tuff_pixel() >= SCHWELLE:
        sys.exit("the screen is not clear before the start")
    t0 = time.monotonic()
    proc = subprocess.Popen(befehl, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    gemalt = None
    while time.monotonic() - t0 < 60:
        if tuff_pixel() >= SCHWELLE:
            gemalt = time.monotonic() - t0
            break
        if proc.poll() is not None:
            break
        time.sleep(0.005)
    time.sleep(2)
    pids = nachfahren(proc.pid)
    ergebnis = {"gemalt_s": gemalt, "prozesse": len(pids),
                "rss_spitze_mib": speicher_kib(pids, "VmHWM") / 1024,
                "rss_jetzt_mib": speicher_kib(pids, "VmRSS") / 1024}
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    # Until the old window is gone from the screen.
    ende = time.monotonic()
    while tuff_pixel() >= SCHWELLE and time.monotonic() - ende < 10:
        time.sleep(0.05)
    return ergebnis


for _ in range(int(sys.argv[1])):
    r = lauf(sys.argv[3:])
    r["wer"] = sys.argv[2]
    print(json.dumps(r), flush=True)
