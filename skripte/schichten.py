#!/usr/bin/env python3
"""Fails when a source file includes a header from a higher floor (or a peer on its own floor), or
when a floor above `plattform` makes a call that `plattform` owns.

The floors, bottom first; folders on one line are peers that must not include each other."""
import pathlib
import re
import sys

STOCKWERKE = [
    ["grundlage"],                    # error record, Resultat, progress, UTF-8, base64, configuration
    ["plattform"],                    # OS calls behind one interface (linux/, macos/), atomic write
    ["nbt"],                          # file formats …
    ["server_liste"],
    ["profile"],                      # … launcher profile file, its snapshots and backups
    ["launcher"],                     # locations, launcher detection, memory
    ["laden"],                        # downloads and archives
    ["neoforge"],
    ["ablauf"],                       # install run and removal
    ["befehle"],                      # the page's commands and the bridge
    ["fenster", "probe"],             # window shell, dry run
    ["programm"],                     # the executables
]
HOEHE = {ordner: i for i, stock in enumerate(STOCKWERKE) for ordner in stock}
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s*"([^"]+)"')

# Descriptors, processes and whole-file reads belong to plattform: above it nobody opens, reads,
# writes or closes a descriptor by hand, repeats an interrupted call, or starts or waits for a
# child. (openat stays allowed: unpacking walks a folder tree by descriptor on purpose.)
NUR_PLATTFORM = {
    "::open(": re.compile(r"::open\s*\("),
    "::close(": re.compile(r"::close\s*\("),
    "::read(": re.compile(r"::read\s*\("),
    "::write(": re.compile(r"::write\s*\("),
    "EINTR": re.compile(r"\bEINTR\b"),
    "fork": re.compile(r"(?<![\w.>])(?:v?fork|posix_spawnp?)\s*\("),
    "waitpid": re.compile(r"(?<![\w.>])wait(?:pid|id)?\s*\("),
    "pipe": re.compile(r"(?<![\w.>])pipe2?\s*\("),
    "ifstream": re.compile(r"\bstd::i?fstream\b"),
}


def pruefen(src: pathlib.Path) -> list[str]:
    fehler = []
    for datei in sorted(src.rglob("*")):
        if datei.suffix not in {".hpp", ".cpp", ".h", ".mm", ".in"} or not datei.is_file():
            continue
        rel = datei.relative_to(src)
        ordner = rel.parts[0]
        if ordner not in HOEHE:
            fehler.append(f"{rel}: Ordner {ordner} steht in keinem Stockwerk")
            continue
        for nr, zeile in enumerate(datei.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(zeile)
            if not m or "/" not in m.group(1):
                continue  # system headers and generated ones (bauwerte.hpp)
            ziel = m.group(1).split("/")[0]
            if ziel == ordner:
                continue
            if ziel not in HOEHE:
                fehler.append(f"{rel}:{nr}: {m.group(1)} liegt in keinem Stockwerk")
            elif HOEHE[ziel] >= HOEHE[ordner]:
                fehler.append(f"{rel}:{nr}: {ordner} bindet {m.group(1)} ein ({ziel} liegt "
                              f"{'gleich hoch' if HOEHE[ziel] == HOEHE[ordner] else 'höher'})")
    return fehler


def ohne_kommentar(zeile: str) -> str:
    return zeile.split("//", 1)[0]


def systemaufrufe(src: pathlib.Path) -> list[str]:
    fehler = []
    for datei in sorted(src.rglob("*")):
        if datei.suffix not in {".hpp", ".cpp", ".h", ".mm"} or not datei.is_file():
            continue
        rel = datei.relative_to(src)
        if rel.parts[0] == "plattform":
            continue
        for nr, zeile in enumerate(datei.read_text(encoding="utf-8").splitlines(), 1):
            code = ohne_kommentar(zeile)
            for name, muster in NUR_PLATTFORM.items():
                if muster.search(code):
                    fehler.append(f"{rel}:{nr}: {name} gehört nach plattform")
    return fehler


if __name__ == "__main__":
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    gefunden = pruefen(src)
    for f in gefunden:
        print(f, file=sys.stderr)
    print(f"Stockwerke: {len(gefunden)} Einbindung(en) nach oben" if gefunden else "Stockwerke: in Ordnung")
    aufrufe = systemaufrufe(src)
    for f in aufrufe:
        print(f, file=sys.stderr)
    print(f"Systemaufrufe: {len(aufrufe)} außerhalb von plattform" if aufrufe
          else "Systemaufrufe: in Ordnung")
    sys.exit(1 if gefunden or aufrufe else 0)
