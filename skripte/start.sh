#!/usr/bin/env bash
# Sets up, builds and starts the installer (window mode; pass --probe <folder> for the dry run).
# Started through sudo, the set-up and the build run as root, and the installer runs as the user
# who called sudo: it sets up that user's Minecraft folder, not root's (as root on that user's
# folders the installer would refuse to start).
set -euo pipefail
cd "$(dirname "$0")/.."
programm=./build/produkt/bin/vilm-tronk

aufrufer=
if [[ $EUID == 0 && -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
  aufrufer=$SUDO_USER
fi

# What root made in the build tree goes back to the checkout's owner, also after a failed build,
# so that a later build without sudo can write there.
zurueckgeben() {
  [[ -n $aufrufer && -d build ]] || return 0
  chown --reference=. build
  if [[ -d build/produkt ]]; then chown -R --reference=. build/produkt; fi
}
trap zurueckgeben EXIT

bash skripte/pakete.sh
cmake --preset produkt >/dev/null
cmake --build --preset produkt
zurueckgeben
trap - EXIT

if [[ -n $aufrufer ]]; then
  heim=$(getent passwd "$aufrufer" | cut -d: -f6)
  kennung=$(id -u "$aufrufer")
  # sudo keeps DISPLAY and XAUTHORITY; without XAUTHORITY, X finds the user's cookie below the
  # user's HOME. The session bus and Wayland sockets live in the user's runtime folder.
  umgebung=(HOME="$heim" USER="$aufrufer" LOGNAME="$aufrufer")
  if [[ -z ${XDG_RUNTIME_DIR:-} && -d /run/user/$kennung ]]; then
    umgebung+=(XDG_RUNTIME_DIR="/run/user/$kennung")
  fi
  exec runuser -u "$aufrufer" -- env "${umgebung[@]}" "$programm" "$@"
fi
exec "$programm" "$@"
