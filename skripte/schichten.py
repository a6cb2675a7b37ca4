#!/usr/bin/env python3
"""Fails when a source file includes a header from a higher floor (or a peer on its own floor),
when a floor above `plattform` makes a call that `plattform` owns, when a function takes more
than five parameters, when a header hands a failed system call up without its place (a bare
error_code as the error, an int or long that carries errno), or when code throws where a failure
should be a value.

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

# The run's steps share one context (laden/schritte.hpp); a long parameter list anywhere means
# something travels by hand that belongs together.
HOECHSTENS_PARAMETER = 5
WORT = re.compile(r'R"([^(\s]*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|' r"'(?:\\.|[^'\\\n])*'|//[^\n]*"
                  r"|/\*(?:.|\n)*?\*/|^[ \t]*#(?:\\\n|[^\n])*|[A-Za-z_~]\w*|::|->|\S", re.M)
# Braces after these open a scope whose parenthesised names are declarations, not calls.
GERUEST = {"namespace", "class", "struct", "union", "enum", "extern"}
# What follows the closing parenthesis of a function's head.
NACH_KOPF = {"{", ";", "const", "noexcept", "->", "override", "final", "=", ":", "&", "&&", "try"}
KEIN_NAME = {"return", "throw", "new", "delete", "sizeof", "alignof", "decltype", "static_assert",
             "if", "while", "for", "switch", "case", "operator", "alignas", "noexcept"}


QUELLEN = {".hpp", ".cpp", ".h", ".mm"}
KOEPFE = {".hpp", ".h"}


def quellen(src: pathlib.Path, endungen: set[str] = QUELLEN):
    """(file, its path below src) for every file with one of `endungen`, in a fixed order."""
    for datei in sorted(src.rglob("*")):
        if datei.suffix in endungen and datei.is_file():
            yield datei, datei.relative_to(src)


def parameter_zahl(liste: list[str]) -> int:
    if not liste or liste == ["void"]:
        return 0
    zahl, tiefe, winkel = 1, 0, 0
    for w in liste:
        if w in "([{":
            tiefe += 1
        elif w in ")]}":
            tiefe -= 1
        elif tiefe == 0 and w == "<":
            winkel += 1
        elif tiefe == 0 and w == ">" and winkel:
            winkel -= 1
        elif tiefe == 0 and winkel == 0 and w == ",":
            zahl += 1
    return zahl


def funktionskoepfe(text: str):
    """(name, parameters, line) for every function declared or defined outside a function body."""
    woerter, zeilen = [], []
    for m in WORT.finditer(text):
        w = m.group(0)
        if w.startswith(("//", "/*")) or w.lstrip().startswith("#"):
            continue
        woerter.append('""' if w[0] in "\"'" or w.startswith('R"') else w)
        zeilen.append(text.count("\n", 0, m.start()) + 1)
    geruest = []  # per open brace: does it open a namespace or class?
    kopf: list[str] = []
    i = 0
    while i < len(woerter):
        w = woerter[i]
        if w == "{":
            geruest.append(bool(GERUEST & set(kopf)) and "=" not in kopf and "(" not in kopf)
            kopf = []
        elif w in {"}", ";"}:
            if w == "}" and geruest:
                geruest.pop()
            kopf = []
        elif w == "(" and all(geruest) and i > 0 and re.match(r"[A-Za-z_~]", woerter[i - 1]) \
                and woerter[i - 1] not in KEIN_NAME:
            tiefe, j = 1, i + 1
            while j < len(woerter) and tiefe:
                tiefe += {"(": 1, ")": -1}.get(woerter[j], 0)
                j += 1
            davor = woerter[i - 2] if i >= 2 else ";"
            if j < len(woerter) and woerter[j] in NACH_KOPF and davor not in {"=", ",", "(", "."}:
                yield woerter[i - 1], parameter_zahl(woerter[i + 1:j - 1]), zeilen[i]
            kopf.extend(woerter[i:j])
            i = j
            continue
        else:
            kopf.append(w)
        i += 1


def parameterlisten(src: pathlib.Path) -> list[str]:
    fehler = []
    for datei, rel in quellen(src):
        for name, zahl, nr in funktionskoepfe(datei.read_text(encoding="utf-8")):
            if zahl > HOECHSTENS_PARAMETER:
                fehler.append(f"{rel}:{nr}: {name} nimmt {zahl} Parameter "
                              f"(höchstens {HOECHSTENS_PARAMETER})")
    return fehler


# A failed system call goes up as SystemFehler, which keeps the file it was about: a header that
# declares a bare error_code as the error, or a number that means errno, loses the place again.
CODE_ALS_FEHLER = re.compile(r"\b(?:Resultat|tl::expected)<(?:[^<>;{}]|<[^<>;{}]*>)*,"
                             r"\s*std::error_code\s*>")
ZAHL_KOPF = re.compile(r"^\s*(?:(?:static|inline|constexpr|virtual|extern)\s+)*(?:int|long)\s+"
                       r"[A-Za-z_]\w*\s*\(")


# Failures are values; only a library's own edge may throw (a constructor that cannot give a
# result back). Catching what a library or a thread throws stays allowed everywhere.
WERFEN_ERLAUBT = {"plattform/linux/digest.cpp"}
WERFEN = re.compile(r"\bthrow\b")


def fehlerformen(src: pathlib.Path) -> list[str]:
    fehler = []
    for datei, rel in quellen(src):
        if rel.as_posix() in WERFEN_ERLAUBT:
            continue
        for nr, zeile in enumerate(datei.read_text(encoding="utf-8").splitlines(), 1):
            if WERFEN.search(ohne_kommentar(zeile)):
                fehler.append(f"{rel}:{nr}: throw: ein Resultat stattdessen")
    for datei, rel in quellen(src, KOEPFE):
        zeilen = datei.read_text(encoding="utf-8").splitlines()
        code = "\n".join(ohne_kommentar(z) for z in zeilen)
        for m in CODE_ALS_FEHLER.finditer(code):
            fehler.append(f"{rel}:{code.count(chr(10), 0, m.start()) + 1}: "
                          f"{' '.join(m.group(0).split())}: SystemFehler statt error_code")
        kommentar = ""  # the comment block right above a line
        for nr, zeile in enumerate(zeilen, 1):
            if zeile.lstrip().startswith("//"):
                kommentar += zeile
                continue
            if ZAHL_KOPF.match(zeile) and "errno" in (kommentar + zeile).lower():
                fehler.append(f"{rel}:{nr}: errno als Zahl: Resultat<…, SystemFehler> stattdessen")
            kommentar = ""
    return fehler


def pruefen(src: pathlib.Path) -> list[str]:
    fehler = []
    for datei, rel in quellen(src, QUELLEN | {".in"}):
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
    for datei, rel in quellen(src):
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
    listen = parameterlisten(src)
    for f in listen:
        print(f, file=sys.stderr)
    print(f"Parameter: {len(listen)} Funktion(en) mit mehr als {HOECHSTENS_PARAMETER}" if listen
          else "Parameter: in Ordnung")
    formen = fehlerformen(src)
    for f in formen:
        print(f, file=sys.stderr)
    print(f"Fehlerformen: {len(formen)} Stelle(n)" if formen else "Fehlerformen: in Ordnung")
    sys.exit(1 if gefunden or aufrufe or listen or formen else 0)
