#!/usr/bin/env python3
"""Compiles every C++ file of a build once more with clang and libc++, syntax only.

macOS builds with Apple's clang and its libc++, Linux with g++ and libstdc++: a header that
libstdc++ brings in by the way, or a construct only g++ accepts, breaks the Mac build only.
Usage: libcxx_pruefen.py <build folder with compile_commands.json> <source folder>"""
import concurrent.futures
import json
import os
import pathlib
import shlex
import subprocess
import sys

# g++ options clang does not know; none of them changes what the code means.
NUR_GCC = {"-fno-semantic-interposition", "-fconcepts-diagnostics-depth"}


def befehl(eintrag: dict) -> list[str]:
    alt = eintrag.get("arguments") or shlex.split(eintrag["command"])
    neu = ["clang++", "-stdlib=libc++", "-fsyntax-only", "-Wno-unknown-warning-option"]
    i = 1
    while i < len(alt):
        a = alt[i]
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a in ("-c", "-MD", "-MMD") or a.split("=")[0] in NUR_GCC or a.startswith("-fsanitize"):
            i += 1
            continue
        neu.append(a)
        i += 1
    return neu


def main() -> int:
    bau = pathlib.Path(sys.argv[1]).resolve()
    quelle = pathlib.Path(sys.argv[2]).resolve()
    eintraege = json.loads((bau / "compile_commands.json").read_text())
    auftraege = []
    for e in eintraege:
        datei = pathlib.Path(e["directory"], e["file"]).resolve()
        if datei.suffix != ".cpp":
            continue
        # The tree's own sources; the generated ones are byte tables.
        if quelle not in datei.parents or bau in datei.parents:
            continue
        auftraege.append((datei, e["directory"], befehl(e)))
    fehler = 0

    def pruefen(auftrag):
        datei, ordner, argv = auftrag
        r = subprocess.run(argv, cwd=ordner, capture_output=True, text=True)
        return datei, r.returncode, r.stderr

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(2, os.cpu_count() or 1)) as pool:
        for datei, code, ausgabe in pool.map(pruefen, auftraege):
            if code != 0:
                fehler += 1
                print(f"--- {datei}\n{ausgabe}", file=sys.stderr)
    print(f"clang + libc++: {len(auftraege)} Dateien, {fehler} mit Fehlern")
    return 1 if fehler or not auftraege else 0


if __name__ == "__main__":
    sys.exit(main())
