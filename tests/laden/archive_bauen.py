#!/usr/bin/env python3
"""Builds the archives the tests unpack: archive_bauen.py tar|zip ART AUSGABE [DRAUSSEN]."""

import io
import os
import random
import sys
import tarfile
import zipfile


def eintraege(art, draussen):
    """(name, kind, mode, data or link target) in archive order."""
    if art == "normal":
        return [
            ("jdk/", "dir", 0o755, None),
            ("jdk/bin/", "dir", 0o755, None),
            ("jdk/bin/java", "file", 0o755, b"#!/bin/sh\necho java\n"),
            ("jdk/lib/", "dir", 0o755, None),
            ("jdk/lib/daten.txt", "file", 0o666, b"daten\n"),
            ("jdk/bin/setuid", "file", 0o4755, b"s"),
            ("jdk/bin/java-link", "link", 0o777, "java"),
        ]
    if art == "punktpunkt":
        return [("ok.txt", "file", 0o644, b"ok"), ("../evil", "file", 0o644, b"boese")]
    if art == "tiefer-punktpunkt":
        return [("ok.txt", "file", 0o644, b"ok"), ("a/../../evil", "file", 0o644, b"boese")]
    if art == "absolut":
        return [("ok.txt", "file", 0o644, b"ok"),
                (os.path.join(draussen, "abs-evil"), "file", 0o644, b"boese")]
    if art == "link-raus-absolut":
        return [("aus", "link", 0o777, draussen), ("aus/boese.txt", "file", 0o644, b"boese")]
    if art == "link-raus-relativ":
        return [("aus", "link", 0o777, "../draussen"),
                ("aus/boese.txt", "file", 0o644, b"boese")]
    if art == "hartlinks":
        return [
            ("jdk/", "dir", 0o755, None),
            ("jdk/bin/", "dir", 0o755, None),
            ("jdk/bin/java", "file", 0o755, b"#!/bin/sh\necho java\n"),
            ("jdk/bin/java-hart", "hard", 0o755, "jdk/bin/java"),
            ("jdk/lib/", "dir", 0o755, None),
            ("jdk/lib/java", "hard", 0o755, "./jdk//bin/java"),
        ]
    # Hard links whose target is outside, reached through a link, or is a link itself.
    if art == "hartlink-raus-absolut":
        return [("hart", "hard", 0o644, os.path.join(draussen, "geheim.txt"))]
    if art == "hartlink-raus-relativ":
        return [("hart", "hard", 0o644, "../draussen/geheim.txt")]
    if art == "hartlink-durch-link":
        return [("aus", "link", 0o777, draussen), ("hart", "hard", 0o644, "aus/geheim.txt")]
    if art == "hartlink-auf-link":
        return [("aus", "link", 0o777, os.path.join(draussen, "geheim.txt")),
                ("hart", "hard", 0o644, "aus")]
    # The same name again: a link first, then a file that must take its place, not go through it.
    if art == "link-dann-datei":
        return [("geheim", "link", 0o777, os.path.join(draussen, "geheim.txt")),
                ("geheim", "file", 0o644, b"boese")]
    if art == "hartlink-ins-leere":
        return [("ok.txt", "file", 0o644, b"ok"), ("hart", "hard", 0o644, "fehlt.txt")]
    if art == "hartlink-auf-ordner":
        return [("jdk/", "dir", 0o755, None), ("hart", "hard", 0o644, "jdk")]
    if art == "fifo":
        return [("ok.txt", "file", 0o644, b"ok"), ("rohr", "fifo", 0o644, None)]
    if art == "gross":
        r = random.Random(7)
        return [("teil%d.bin" % i, "file", 0o644, r.randbytes(300000)) for i in range(6)]
    if art == "jre":
        r = random.Random(21)
        wurzel = "jdk-21.0.5+11-jre/"
        return [
            (wurzel, "dir", 0o755, None),
            (wurzel + "bin/", "dir", 0o755, None),
            (wurzel + "bin/java", "file", 0o755, b"#!/bin/sh\necho 21\n"),
            (wurzel + "lib/", "dir", 0o755, None),
            (wurzel + "lib/modules", "file", 0o644, r.randbytes(2600000)),
            (wurzel + "legal", "link", 0o777, "lib"),
        ]
    if art == "drei-mb":
        r = random.Random(3)
        return [("ok.txt", "file", 0o644, b"ok"),
                ("gross.bin", "file", 0o644, r.randbytes(3 * 1024 * 1024)),
                ("danach.txt", "file", 0o644, b"danach")]
    # Names and owners the reader cannot convert to the C locale.
    if art == "name-umlaut":
        return [("ok.txt", "file", 0o644, b"ok"), ("j\u00e4va.txt", "file", 0o644, b"java")]
    if art == "besitzer-umlaut":
        return [("ok.txt", "file", 0o644, b"ok", "J\u00f6rg")]
    if art == "null-10mb":
        return [("null.bin", "file", 0o644, bytes(10 * 1024 * 1024))]
    if art == "viele-ordner":
        return [("o%05d/" % i, "dir", 0o755, None) for i in range(5000)]
    raise SystemExit("unbekannte Art: " + art)


def tar_schreiben(pfad, liste):
    # pax where a name is not ASCII, as GNU tar and libarchive write one.
    pax = any(not e[0].isascii() or len(e) > 4 for e in liste)
    with tarfile.open(pfad, "w:gz", format=tarfile.PAX_FORMAT if pax else tarfile.GNU_FORMAT) as t:
        for name, typ, modus, inhalt, *besitzer in liste:
            info = tarfile.TarInfo(name)
            info.mode = modus
            info.uid = info.gid = 4242
            if besitzer:
                info.uname = besitzer[0]
            if typ == "dir":
                info.type = tarfile.DIRTYPE
                t.addfile(info)
            elif typ == "link":
                info.type = tarfile.SYMTYPE
                info.linkname = inhalt
                t.addfile(info)
            elif typ == "hard":
                info.type = tarfile.LNKTYPE
                info.linkname = inhalt
                t.addfile(info)
            elif typ == "fifo":
                info.type = tarfile.FIFOTYPE
                t.addfile(info)
            else:
                info.size = len(inhalt)
                t.addfile(info, io.BytesIO(inhalt))


def zip_schreiben(pfad, liste):
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        for name, typ, modus, inhalt, *_ in liste:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            if typ == "dir":
                info.external_attr = ((0o040000 | modus) << 16) | 0x10
                z.writestr(info, b"")
            elif typ == "link":
                info.external_attr = (0o120000 | modus) << 16
                z.writestr(info, inhalt.encode())
            elif typ in ("hard", "fifo"):
                raise SystemExit("zip kennt keine Einträge der Art " + typ)
            else:
                info.external_attr = (0o100000 | modus) << 16
                z.writestr(info, inhalt)


def main():
    format_, art, ausgabe = sys.argv[1], sys.argv[2], sys.argv[3]
    draussen = sys.argv[4] if len(sys.argv) > 4 else "/nirgends"
    liste = eintraege(art, draussen)
    if format_ == "zip":
        zip_schreiben(ausgabe, liste)
    else:
        tar_schreiben(ausgabe, liste)


main()
