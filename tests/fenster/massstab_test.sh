#!/bin/bash
# The real page in the real window at the desktop's text scales 1, 1.25, 1.5 and 2, and at 2 on
# a screen too small for it: the window is 720 × 520 times the largest factor that fits, the page
# lays out in its own 720 × 520, and in every view nothing lies outside the window, nothing
# scrolls and nothing lies over a button; a real mouse click on „Entfernen“ opens the dialog.
#   massstab_test.sh <fenster-messfenster> <picture folder>
source "$(dirname "$0")/gemeinsam.sh"
programm=$1
bilder=$2
mkdir -p "$bilder"

pruefen() {  # <text scale> <screen> <expected window size>
  local skala=$1 schirm=$2 soll=$3 x y code i
  xvfb_starten "$schirm"
  GDK_DPI_SCALE=$skala "$programm" >"$TMP/aus" 2>"$TMP/err" &
  local pid=$!
  KINDER=$pid
  fenster=$(fenster_finden) || fehlschlag "scale $skala: no window"
  xwininfo -id "$fenster" >"$TMP/info"
  local breite hoehe
  breite=$(sed -n 's/^  Width: //p' "$TMP/info")
  hoehe=$(sed -n 's/^  Height: //p' "$TMP/info")
  [ "${breite}x${hoehe}" = "$soll" ] ||
    fehlschlag "scale $skala on $schirm: window ${breite}x${hoehe}, expected $soll"
  xprop -id "$fenster" WM_NORMAL_HINTS | grep -q "program specified maximum size: ${soll/x/ by }" ||
    fehlschlag "scale $skala: the size hints do not hold the window at $soll"
  # The page asks for its click once it has measured every view.
  for i in $(seq 1200); do grep -q '^KLICK ' "$TMP/aus" && break; sleep 0.1; done
  read -r _ x y < <(grep -m1 '^KLICK ' "$TMP/aus") || fehlschlag "scale $skala: the page never got through its views: $(cat "$TMP/aus" "$TMP/err")"
  grep -m1 '^MESSUNG ' "$TMP/aus" | cut -c9- >"$TMP/messung.json"
  python3 - "$TMP/messung.json" "$skala" "$schirm" <<'PY' || fehlschlag "scale $skala on $schirm"
import json, sys
b = json.load(open(sys.argv[1]))
wo = f"scale {sys.argv[2]} on {sys.argv[3]}"
fehler = []
if b["innen"] != [720, 520]:
    fehler.append(f"the page lays out in {b['innen']}, not 720 x 520")
for a in b["ansichten"]:
    if a["draussen"]:
        fehler.append(f"{a['ansicht']}: outside the window: {a['draussen']}")
    if a["ueberdeckt"]:
        fehler.append(f"{a['ansicht']}: covered buttons: {a['ueberdeckt']}")
    if a["rollt"]:
        fehler.append(f"{a['ansicht']}: scrolls (view, its room, page height, page width: {a['rollt']})")
    if not a["knoepfe"] and not a["ansicht"].startswith("progress"):
        fehler.append(f"{a['ansicht']}: no button to check")
for f in fehler:
    print(f"FEHLER: {wo}: {f}", file=sys.stderr)
print(f"{wo}: {len(b['ansichten'])} views measured, {len(fehler)} faults")
sys.exit(1 if fehler else 0)
PY

  local faktor ox oy
  faktor=$(python3 -c "print(${breite} / 720)")
  ox=$(sed -n 's/^  Absolute upper-left X:  *//p' "$TMP/info")
  oy=$(sed -n 's/^  Absolute upper-left Y:  *//p' "$TMP/info")
  import -window root -crop "${breite}x${hoehe}+$ox+$oy" +repage "$bilder/massstab-$skala-$schirm.png"
  xdotool mousemove --sync $(python3 -c "print(round($ox + $x * $faktor), round($oy + $y * $faktor))") click 1
  for i in $(seq 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fehlschlag "scale $skala on $schirm: the real click on „Entfernen“ did not open the dialog"
  fi
  set +e
  wait "$pid"
  code=$?
  set -e
  KINDER=
  [ "$code" -eq 0 ] && grep -q '^BERICHT {"klick":"Dialog offen"}' "$TMP/aus" ||
    fehlschlag "scale $skala: the window ended with $code after the click: $(cat "$TMP/err")"
  echo "scale $skala on $schirm: window $soll, a real click on „Entfernen“ opened the dialog"
}

pruefen 1 1280x1024 720x520
pruefen 1.25 1280x1024 900x650
pruefen 1.5 1280x1024 1080x780
pruefen 2 1600x1200 1440x1040
# 2 does not fit 1280 x 1024: the largest whole-pixel step that does, 71/40.
pruefen 2 1280x1024 1278x923
echo "text scales: passed"
