#!/usr/bin/env bash
# Packs the build, installs the package into a fresh root, checks its files and metadata.
set -euo pipefail
bau=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fehler() { echo "FEHLER: $*" >&2; exit 1; }

(cd "$tmp" && cpack -G DEB --config "$bau/CPackConfig.cmake" -B "$tmp/out" >/dev/null)
deb=$(ls "$tmp"/out/vilm-tronk_1.0.0_*.deb) || fehler "kein Paket gebaut"

[[ $(dpkg-deb -f "$deb" Package) == vilm-tronk ]] || fehler "Paketname"
[[ $(dpkg-deb -f "$deb" Version) == 1.0.0 ]] || fehler "Version"
[[ $(dpkg-deb -f "$deb" Description) == "Richtet den Minecraft-Server Vilm-Tronk im offiziellen Launcher ein"* ]] \
  || fehler "Beschreibung: $(dpkg-deb -f "$deb" Description)"
abh=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libcurl4 libarchive13 libssl3 ca-certificates; do
  [[ $abh == *"$lib"* ]] || fehler "Abhängigkeit $lib fehlt in: $abh"
done
if [[ -n "$(find "$bau" -name 'libvilm_fenster.a' -print -quit)" ]]; then
  [[ $abh == *libwebkit2gtk-4.1* && $abh == *libgtk-3* ]] || fehler "WebKitGTK fehlt in: $abh"
fi

wurzel=$tmp/wurzel
dpkg-deb -x "$deb" "$wurzel"
[[ -x $wurzel/usr/bin/vilm-tronk ]] || fehler "usr/bin/vilm-tronk fehlt"
[[ ! -e $wurzel/usr/bin/vilm-tronk-testbau ]] || fehler "Testbau darf nicht ins Paket"
desktop=$wurzel/usr/share/applications/vilm-tronk.desktop
grep -qx 'Name=Vilm-Tronk' "$desktop" || fehler ".desktop Name"
grep -qx 'Comment=Richtet den Minecraft-Server Vilm-Tronk im offiziellen Launcher ein' "$desktop" \
  || fehler ".desktop Comment"
for g in 32x32 128x128 256x256; do
  [[ -f $wurzel/usr/share/icons/hicolor/$g/apps/vilm-tronk.png ]] || fehler "Icon $g fehlt"
done

set +e
ausgabe=$("$wurzel/usr/bin/vilm-tronk" --probe 2>&1 >/dev/null)
status=$?
set -e
[[ $status == 2 ]] || fehler "Exit-Code $status statt 2"
[[ $ausgabe == "Aufruf: --probe <Minecraft-Ordner> [--mit-neoforge]" ]] || fehler "Usage: $ausgabe"
echo "Paket in Ordnung: $(basename "$deb")"
