#!/usr/bin/env python3
"""Writes a JRE-sized .tar.gz (about 45 MB, thousands of files): jre_archiv.py AUSGABE."""

import io
import random
import sys
import tarfile

r = random.Random(1)
woerter = [bytes(r.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(2, 12)))
           for _ in range(4000)]


def text(n):
    out = bytearray()
    while len(out) < n:
        out += r.choice(woerter) + b" "
    return bytes(out[:n])


def datei(t, name, daten, modus=0o644):
    info = tarfile.TarInfo(name)
    info.size = len(daten)
    info.mode = modus
    t.addfile(info, io.BytesIO(daten))


with tarfile.open(sys.argv[1], "w:gz", compresslevel=6) as t:
    w = "jdk-21.0.5+11-jre/"
    for d in ("", "bin/", "lib/", "conf/", "legal/"):
        info = tarfile.TarInfo(w + d)
        info.type = tarfile.DIRTYPE
        info.mode = 0o755
        t.addfile(info)
    for p in ("java", "keytool", "rmiregistry", "jwebserver"):
        datei(t, w + "bin/" + p, r.randbytes(16000), 0o755)
    # One big, partly compressible module image, as in a real runtime.
    datei(t, w + "lib/modules", r.randbytes(16 << 20) + text(20 << 20))
    for i in range(3000):
        n = r.randint(200, 12000)
        daten = r.randbytes(n) if i % 3 == 0 else text(n)
        datei(t, w + "legal/mod%03d/teil%04d.txt" % (i % 70, i), daten)
    for i in range(40):
        datei(t, w + "lib/libteil%02d.so" % i, r.randbytes(r.randint(50000, 300000)), 0o755)
