#!/bin/bash
# The window shell is a module of its own: the dry run starts without GTK and WebKitGTK, and a
# program whose module is missing or broken says why its window cannot start and ends with 1.
#   modul_test.sh <vilm-tronk> <fenster-gtk.so>
source "$(dirname "$0")/gemeinsam.sh"
programm=$1
modul=$2

# Linked: the program needs neither GTK nor WebKitGTK; the module brings both.
ldd "$programm" >"$TMP/ldd-programm"
if grep -E 'libgtk|libwebkit|libgdk|libjavascriptcore|libsoup' "$TMP/ldd-programm"; then
  fehlschlag "the program itself links the window libraries"
fi
ldd "$modul" >"$TMP/ldd-modul"
grep -q 'libwebkit2gtk-4.1' "$TMP/ldd-modul" && grep -q 'libgtk-3' "$TMP/ldd-modul" ||
  fehlschlag "the module does not link WebKitGTK and GTK: $(cat "$TMP/ldd-modul")"

# Loaded: the dry run's usage line comes without a single window library.
set +e
LD_DEBUG=libs "$programm" --probe >/dev/null 2>"$TMP/probe"
code=$?
set -e
[ "$code" -eq 2 ] || fehlschlag "--probe alone ended with $code"
grep -q '^Aufruf: --probe' "$TMP/probe" || fehlschlag "no usage line: $(tail -3 "$TMP/probe")"
if grep -E 'calling init: .*(libgtk|libwebkit|libgdk|fenster-gtk)' "$TMP/probe"; then
  fehlschlag "the dry run loaded the window libraries"
fi

# A copy of the program in a folder of its own, with the module's place where the build has it
# (bin/ beside lib/<multiarch>/vilm-tronk/, as in the package).
kopie=$TMP/baum/bin/vilm-tronk
ziel=$TMP/baum/bin/$(realpath --relative-to="$(dirname "$programm")" "$modul")
mkdir -p "$TMP/baum/bin" "$(dirname "$ziel")"
cp "$programm" "$kopie"
leer=$TMP/leer.so
: >"$leer"
printf 'kein ELF, nur Text\n%.0s' $(seq 100) >"$TMP/text.so"
fremd=$(ldconfig -p | grep -m1 -oE '/[^ ]*/libz\.so\.1$')

pruefen() { # <what> <file for the module or "-"> <text the message must hold>
  local was=$1 datei=$2 erwartet=$3 code
  rm -f "$ziel"
  [ "$datei" = - ] || cp "$datei" "$ziel"
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY "$kopie" >"$TMP/aus" 2>"$TMP/err"
  code=$?
  set -e
  [ "$code" -eq 1 ] || fehlschlag "$was: exit code $code instead of 1: $(cat "$TMP/err")"
  # A loaded system may add warnings of its own (GLib, the dynamic loader): only our line counts,
  # and it must hold the cause on that one line.
  grep -q "^Fenster-Hülle (GTK/WebKitGTK) startet nicht: .*$erwartet" "$TMP/err" ||
    fehlschlag "$was: message without its cause: $(cat "$TMP/err")"
  [ "$(grep -c '^Fenster-Hülle' "$TMP/err")" -eq 1 ] ||
    fehlschlag "$was: more than one start failure line: $(cat "$TMP/err")"
  echo "$was: $(grep '^Fenster-Hülle' "$TMP/err")"
}
pruefen "module missing" - "fenster-gtk.so: cannot open shared object file"
pruefen "empty file" "$leer" "fenster-gtk.so: file too short"
pruefen "not a shared object" "$TMP/text.so" "fenster-gtk.so: invalid ELF header"
pruefen "another library" "$fremd" "undefined symbol: vilm_huelle_erzeugen"
# The real module in its place: the shell itself answers (no display here).
pruefen "module in place" "$modul" "keine Anzeige"
echo "module loading: passed"
