#!/bin/bash
# The program's window as the X server sees it: title, fixed size, size hints, icon, position;
# closing it ends the program with 0. And without a display the shell says why it cannot start.
source "$(dirname "$0")/gemeinsam.sh"
programm=$1

# No display at all: the shell names itself and fails.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$programm" >"$TMP/aus" 2>"$TMP/err"
code=$?
set -e
[ "$code" -ne 0 ] || fehlschlag "started without a display"
grep -q '^Fenster-Hülle (GTK/WebKitGTK) startet nicht: ' "$TMP/err" ||
  fehlschlag "no start failure message: $(cat "$TMP/err")"

xvfb_starten
mkdir -p "$TMP/minecraft"
echo '{"profiles": {}, "settings": {}, "version": 3}' >"$TMP/minecraft/launcher_profiles.json"
VILM_TRONK_MC_ORDNER="$TMP/minecraft" "$programm" --egal --probe-nicht >"$TMP/aus" 2>"$TMP/err" &
pid=$!
KINDER=$pid
fenster=$(fenster_finden) || true
[ -n "$fenster" ] || fehlschlag "no window titled Vilm-Tronk"

xwininfo -id "$fenster" >"$TMP/info"
xprop -id "$fenster" >"$TMP/prop"
grep -E 'Width|Height|Absolute' "$TMP/info"
grep -E 'WM_NAME|size:' "$TMP/prop"
grep -q '^WM_NAME(UTF8_STRING) = "Vilm-Tronk"$\|^WM_NAME(STRING) = "Vilm-Tronk"$' "$TMP/prop" ||
  fehlschlag "title"
grep -q '_NET_WM_NAME(UTF8_STRING) = "Vilm-Tronk"' "$TMP/prop" || fehlschlag "_NET_WM_NAME"
grep -q 'Width: 720$' "$TMP/info" || fehlschlag "width"
grep -q 'Height: 520$' "$TMP/info" || fehlschlag "height"
grep -q 'program specified minimum size: 720 by 520' "$TMP/prop" || fehlschlag "minimum size hint"
grep -q 'program specified maximum size: 720 by 520' "$TMP/prop" || fehlschlag "maximum size hint"
# Centred on the 1280 x 1024 screen.
grep -q 'Absolute upper-left X:  280$' "$TMP/info" || fehlschlag "not centred horizontally"
grep -q 'Absolute upper-left Y:  252$' "$TMP/info" || fehlschlag "not centred vertically"
# The 128 px icon, and no maximize function for the window manager (Motif hints:
# flags with functions, functions = move | minimize | close).
xprop -id "$fenster" _NET_WM_ICON >"$TMP/icon"
grep -q 'Icon (128 x 128)' "$TMP/icon" || fehlschlag "window icon"
grep -q '^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x1, 0x2c,' "$TMP/prop" || fehlschlag "maximizable"

# Closing the window ends the program with exit code 0.
python3 "$(dirname "$0")/fenster_schliessen.py" "$fenster"
set +e
for i in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
code=$?
set -e
KINDER=
[ "$code" -eq 0 ] || fehlschlag "closing the window gave exit code $code: $(cat "$TMP/err")"
echo "window geometry, hints, icon, close: passed"
