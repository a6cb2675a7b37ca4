#!/usr/bin/env bash
# Renders the window, bundle and back-end pictures from the logo ui/bild/vilm-icon.svg.
# Needs rsvg-convert (librsvg2-bin), convert (imagemagick) and png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")/.."

quelle=ui/bild/vilm-icon.svg
ziel=icons
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The logo is pixel art on a 32 grid: every size is a whole multiple, so edges stay crisp.
rendern() { # <size> <file>
  rsvg-convert -w "$1" -h "$1" "$quelle" -o "$tmp/roh.png"
  # PNG32 keeps 8-bit RGBA (colour type 6); the back end relies on that format.
  convert "$tmp/roh.png" -strip -define png:color-type=6 -depth 8 "PNG32:$2"
}

rendern 32 "$ziel/32x32.png"
rendern 128 "$ziel/128x128.png"
rendern 256 "$ziel/128x128@2x.png"
rendern 128 "$ziel/profil-icon.png"
rendern 64 "$ziel/server-icon.png"

for s in 16 32 48 64 128 256 512 1024; do
  rendern "$s" "$tmp/icon-$s.png"
done
# png2icns picks the icon type from each picture's size (16 to 1024).
png2icns "$ziel/icon.icns" "$tmp"/icon-{16,32,48,128,256,512,1024}.png >/dev/null
convert "$tmp"/icon-{16,32,48,64,128,256}.png "$ziel/icon.ico"
