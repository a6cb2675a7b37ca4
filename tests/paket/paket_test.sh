#!/usr/bin/env bash
# Packs the build, checks the .deb with Debian's own tools (lintian, appstreamcli, man), installs
# it into this machine's system with apt, runs the installed program and purges it again.
# Installing needs root; without it the install half is skipped (exit 77).
set -euo pipefail
bau=$1
quelle=$2
paket=vilm-tronk
tmp=$(mktemp -d)
chmod 755 "$tmp" # apt's download user reads the .deb from here
installiert=0
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8

fehler() { echo "FEHLER: $*" >&2; exit 1; }

# The install is only ours while this test holds it: purge also when a check fails.
apt_opt=(-y -qq -o DPkg::Lock::Timeout=300)
aufraeumen() {
  local status=$?
  if ((installiert)); then
    apt-get purge "${apt_opt[@]}" "$paket" >/dev/null 2>&1 \
      || echo "WARNUNG: apt-get purge $paket ist fehlgeschlagen" >&2
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap aufraeumen EXIT
trap 'exit 130' INT TERM

(cd "$tmp" && cpack -G DEB --config "$bau/CPackConfig.cmake" -B "$tmp/out" >/dev/null)
deb=$(ls "$tmp"/out/vilm-tronk_1.0.0_*.deb) || fehler "kein Paket gebaut"
chmod 644 "$deb"

# --- the package file -----------------------------------------------------------------------
[[ $(dpkg-deb -f "$deb" Package) == vilm-tronk ]] || fehler "Paketname"
[[ $(dpkg-deb -f "$deb" Version) == 1.0.0 ]] || fehler "Version"
[[ $(dpkg-deb -f "$deb" Section) == utils ]] || fehler "Section: $(dpkg-deb -f "$deb" Section)"
beschreibung=$(dpkg-deb -f "$deb" Description)
[[ $beschreibung == "Richtet den Minecraft-Server Vilm-Tronk im offiziellen Launcher ein"* ]] \
  || fehler "Beschreibung: $beschreibung"
[[ $(wc -l <<<"$beschreibung") -ge 3 ]] || fehler "lange Beschreibung fehlt: $beschreibung"
abh=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libcurl4 libarchive13 libssl3 ca-certificates; do
  [[ $abh == *"$lib"* ]] || fehler "Abhängigkeit $lib fehlt in: $abh"
done
fenster=0
if [[ -n "$(find "$bau" -name 'libvilm_fenster.a' -print -quit)" ]]; then
  fenster=1
  [[ $abh == *libwebkit2gtk-4.1* && $abh == *libgtk-3* ]] || fehler "WebKitGTK fehlt in: $abh"
fi

echo "== lintian"
lintian --fail-on error,warning --tag-display-limit 0 --color never "$deb" \
  || fehler "lintian meldet Fehler oder Warnungen"

# One application identifier: the macOS bundle's, the desktop entry's name, the AppStream id,
# and the one the window registers with the desktop.
id_zeile=$(grep -E '^set\(VILM_BUNDLE_ID ' "$quelle/CMakeLists.txt")
id=${id_zeile#*\"}
id=${id%%\"*}
[[ $id =~ ^[a-z]+(\.[a-z_-]+)+$ ]] || fehler "Kennung aus CMakeLists.txt: '$id'"

wurzel=$tmp/wurzel
dpkg-deb -x "$deb" "$wurzel"
[[ ! -e $wurzel/usr/bin/vilm-tronk-testbau ]] || fehler "Testbau darf nicht ins Paket"
desktop=$wurzel/usr/share/applications/$id.desktop
grep -qx 'Name=Vilm-Tronk' "$desktop" || fehler ".desktop Name"
grep -qx 'Comment=Richtet den Minecraft-Server Vilm-Tronk im offiziellen Launcher ein' "$desktop" \
  || fehler ".desktop Comment"
metainfo=$wurzel/usr/share/metainfo/$id.metainfo.xml
grep -qF "<id>$id</id>" "$metainfo" || fehler "AppStream-Kennung ist nicht $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fehler "AppStream verweist nicht auf $id.desktop"
grep -qF '<release version="1.0.0"' "$metainfo" || fehler "AppStream-Ausgabe 1.0.0 fehlt"

# Screenshots: the AppStream file names exactly the pictures in docs/bilder/ (published under
# those names), and the menu says the entry is an installer, not the game.
diff <(grep -oE '<image>[^<]+</image>' "$metainfo" | sed -E 's#^.*/([^/]+)</image>$#\1#' | sort) \
  <(find "$quelle/docs/bilder" -maxdepth 1 -name '*.png' -printf '%f\n' | sort) \
  || fehler "Bildnamen: AppStream (<) und docs/bilder (>) verschieden"
grep -qx 'GenericName=Installer für einen Minecraft-Server' "$desktop" || fehler ".desktop GenericName"
if ((fenster)); then
  # The packed program opens its window from the packed module (found beside bin/, as once
  # installed) and registers with the X server under the identifier: its WM_CLASS.
  echo "== Fenster"
  exec 5>"$tmp/anzeige"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  exec 5>&-
  for _ in $(seq 100); do [[ -s $tmp/anzeige ]] && break; sleep 0.1; done
  [[ -s $tmp/anzeige ]] || fehler "Xvfb startet nicht: $(cat "$tmp/xvfb.log")"
  mkdir -p "$tmp/mc" "$tmp/heim" "$tmp/lauf"
  chmod 700 "$tmp/lauf"
  echo '{"profiles": {}, "settings": {}, "version": 3}' >"$tmp/mc/launcher_profiles.json"
  DISPLAY=":$(cat "$tmp/anzeige")" HOME="$tmp/heim" XDG_RUNTIME_DIR="$tmp/lauf" \
    XDG_CACHE_HOME="$tmp/heim/cache" XDG_STATE_HOME="$tmp/heim/state" \
    VILM_TRONK_MC_ORDNER="$tmp/mc" "$wurzel/usr/bin/vilm-tronk" >"$tmp/fenster.aus" 2>&1 &
  programm=$!
  fenster_id=
  for _ in $(seq 600); do
    fenster_id=$(DISPLAY=":$(cat "$tmp/anzeige")" xdotool search --onlyvisible --name '^Vilm-Tronk$' \
      2>/dev/null | head -1) || true
    [[ -n $fenster_id ]] && break
    kill -0 "$programm" 2>/dev/null || break
    sleep 0.1
  done
  klasse=
  [[ -n $fenster_id ]] && klasse=$(DISPLAY=":$(cat "$tmp/anzeige")" xprop -id "$fenster_id" WM_CLASS)
  kill "$programm" 2>/dev/null || true
  wait "$programm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  [[ -n $fenster_id ]] || fehler "kein Fenster Vilm-Tronk: $(cat "$tmp/fenster.aus")"
  [[ $klasse == "WM_CLASS(STRING) = \"$id\", "* ]] \
    || fehler "das Fenster meldet sich nicht als $id: $klasse"
  echo "$klasse"
fi

echo "== appstreamcli"
# The identifier keeps the hyphen of the domain vilm-tronk.de (macOS bundle and window use it
# too), which AppStream only discourages; every other note fails the test. No network here:
# the screenshots are published with the web site.
appstreamcli validate-tree --pedantic --strict --no-net --override=cid-contains-hyphen=pedantic \
  "$wurzel" || fehler "appstreamcli validate-tree"

# Copyright: every font compiled in is named, with the copyright line of its licence file.
copyright=$wurzel/usr/share/doc/vilm-tronk/copyright
for schrift in "$quelle"/ui/fonts/*.woff2; do
  grep -qE "^(Files: |       )ui/fonts/$(basename "$schrift")\$" "$copyright" \
    || fehler "copyright nennt ui/fonts/$(basename "$schrift") nicht"
done
for ofl in "$quelle"/ui/fonts/OFL-*.txt; do
  zeile=$(grep -oE -m1 '^Copyright [^)]*\)' "$ofl") || fehler "$ofl ohne Copyright-Zeile"
  grep -qxF "Copyright: ${zeile#Copyright }" "$copyright" \
    || fehler "copyright fehlt: ${zeile#Copyright } (aus $(basename "$ofl"))"
done
grep -qxF 'Files: */ca-certificates.crt' "$copyright" || fehler "copyright ohne Wurzelliste"
for lizenz in OFL-1.1 MPL-2.0 Expat CC0-1.0; do
  grep -qx "License: $lizenz" "$copyright" || fehler "copyright ohne Lizenztext $lizenz"
done
stand=$(zcat "$wurzel/usr/share/doc/vilm-tronk/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[[ $stand == 1.0.0 ]] || fehler "changelog: neuester Eintrag $stand statt 1.0.0"

if [[ $EUID != 0 ]]; then
  echo "Installation übersprungen: apt-get install braucht root" >&2
  exit 77
fi

# --- installed into this system ---------------------------------------------------------------
# One package test at a time on this machine: the package is a system-wide name.
sperre=/run/lock
[[ -d $sperre && -w $sperre ]] || sperre=/tmp
exec 9>"$sperre/vilm-tronk-paket-test.lock"
flock -w 300 9 || fehler "ein anderer Pakettest hält die Sperre"
vorher=$(dpkg-query -W -f='${Status}' "$paket" 2>/dev/null || true)
if [[ -n $vorher && $vorher != *not-installed ]]; then
  echo "$paket ist schon installiert (Rest eines abgebrochenen Laufs?) – wird zuerst entfernt"
  apt-get purge "${apt_opt[@]}" "$paket" >/dev/null
fi

echo "== apt-get install"
installiert=1
# Minimal images keep dpkg from unpacking manual pages and docs (path-exclude); ours are
# part of what is checked.
apt-get install "${apt_opt[@]}" --no-install-recommends \
  -o "DPkg::Options::=--path-include=/usr/share/man/man1/vilm-tronk.1.gz" \
  -o "DPkg::Options::=--path-include=/usr/share/doc/vilm-tronk/*" \
  "$deb" >/dev/null
[[ $(dpkg-query -W -f='${Status}' "$paket") == "install ok installed" ]] || fehler "nicht installiert"

erwartet=(
  /usr/bin/vilm-tronk
  "/usr/share/applications/$id.desktop"
  /usr/share/doc/vilm-tronk/changelog.gz
  /usr/share/doc/vilm-tronk/copyright
  /usr/share/icons/hicolor/128x128/apps/vilm-tronk.png
  /usr/share/icons/hicolor/256x256/apps/vilm-tronk.png
  /usr/share/icons/hicolor/32x32/apps/vilm-tronk.png
  /usr/share/man/man1/vilm-tronk.1.gz
  "/usr/share/metainfo/$id.metainfo.xml"
)
# The window shell, a module that only window mode loads.
((fenster)) && erwartet+=("/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vilm-tronk/fenster-gtk.so")
mapfile -t gelistet < <(dpkg -L "$paket")
dateien=()
for p in "${gelistet[@]}"; do
  [[ -d $p ]] || dateien+=("$p")
done
diff <(printf '%s\n' "${erwartet[@]}" | sort) <(printf '%s\n' "${dateien[@]}" | sort) \
  || fehler "dpkg -L listet andere Dateien als erwartet (< erwartet, > gelistet)"
for p in "${dateien[@]}"; do
  [[ -f $p ]] || fehler "$p fehlt auf der Platte"
done

hash -r
[[ $(command -v vilm-tronk) == /usr/bin/vilm-tronk ]] || fehler "vilm-tronk nicht im PATH"
set +e
ausgabe=$(vilm-tronk --probe 2>&1 >/dev/null)
status=$?
set -e
[[ $status == 2 ]] || fehler "Exit-Code $status statt 2"
[[ $ausgabe == "Aufruf: --probe <Minecraft-Ordner> [--mit-neoforge]" ]] ||
  fehler "Usage: $ausgabe"
# Version and help on standard output with 0, without a display.
[[ $(DISPLAY= WAYLAND_DISPLAY= vilm-tronk --version 2>&1) == "Vilm-Tronk-Installer 1.0.0" ]] ||
  fehler "--version: $(vilm-tronk --version 2>&1)"
hilfe=$(DISPLAY= WAYLAND_DISPLAY= vilm-tronk --help 2>/dev/null) || fehler "--help: Exit-Code $?"
[[ $hilfe == *"-h, --help"* ]] || fehler "--help: $hilfe"

echo "== man"
seite=/usr/share/man/man1/vilm-tronk.1.gz
[[ $(man -w vilm-tronk) == "$seite" ]] || fehler "man -w vilm-tronk: $(man -w vilm-tronk)"
warnungen=$(MANWIDTH=80 man --warnings -l "$seite" 2>&1 >"$tmp/man.txt") \
  || fehler "man -l: $warnungen"
[[ -z $warnungen ]] || fehler "man warnt: $warnungen"
# The page documents the command line, the exit codes, the environment and where files go.
for text in 'vilm-tronk --probe Minecraft-Ordner [--mit-neoforge]' \
  'vilm-tronk --help | -h | --version' EXIT-STATUS \
  VILM_TRONK_MC_ORDNER M/launcher_profiles.json .vor-vilm-tronk .vilm-tronk.bak M/vilm-tronk/ \
  '~/.local/state/vilm-tronk/' 'YYYY-MM-DD_HH-MM-SS_<modus>.log' 'Vilm-Tronk 1.0.0'; do
  grep -qF -- "$text" "$tmp/man.txt" || fehler "Handbuchseite ohne: $text"
done

echo "== appstreamcli (installiert)"
appstreamcli validate --pedantic --strict --no-net --override=cid-contains-hyphen=pedantic \
  "/usr/share/metainfo/$id.metainfo.xml" || fehler "appstreamcli validate"

echo "== apt-get purge"
apt-get purge "${apt_opt[@]}" "$paket" >/dev/null
installiert=0
if dpkg -s "$paket" >/dev/null 2>&1; then
  fehler "nach purge noch bekannt: $(dpkg-query -W -f='${db:Status-Abbrev}' "$paket")"
fi
for p in "${dateien[@]}" /usr/share/doc/vilm-tronk; do
  [[ ! -e $p ]] || fehler "nach purge übrig: $p"
done
hash -r
! command -v vilm-tronk >/dev/null || fehler "vilm-tronk nach purge noch im PATH"
echo "Paket in Ordnung: $(basename "$deb")"
