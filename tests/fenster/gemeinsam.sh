# Shared by the window tests: a private X server and a temporary folder that go away on exit.
set -euo pipefail

TMP=$(mktemp -d /tmp/vilm-fenster-XXXXXX)
XVFB_PID=
aufraeumen() {
  local pid
  for pid in ${KINDER:-}; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$TMP"
}
trap aufraeumen EXIT
KINDER=

# macOS has no `timeout`; perl's alarm ends the program the same way (by a signal).
if ! command -v timeout >/dev/null; then
  timeout() { perl -e 'alarm shift; exec @ARGV or exit 127' "$@"; }
fi

xvfb_starten() {  # [screen size, 1280x1024 unless given]; a second call replaces the server
  # macOS: the logged-in desktop of the machine shows the window.
  [ "$(uname)" = Darwin ] && return 0
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  : >"$TMP/display"
  exec 5>"$TMP/display"
  Xvfb -displayfd 5 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset >"$TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$TMP/display" ] && break
    sleep 0.1
  done
  exec 5>&-
  export DISPLAY=":$(cat "$TMP/display")"
  # The program and WebKit keep nothing outside the test folder.
  export HOME="$TMP/home" XDG_CACHE_HOME="$TMP/cache" XDG_DATA_HOME="$TMP/data" \
         XDG_CONFIG_HOME="$TMP/config" XDG_RUNTIME_DIR="$TMP/run" XDG_STATE_HOME="$TMP/state"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# The window's X id. xdotool's own --sync search can die with BadWindow when some window vanishes
# while it walks the tree (WebKit's helper windows come and go at start), so it is asked again.
fenster_finden() {
  local i id
  for i in $(seq 600); do
    id=$(xdotool search --onlyvisible --name '^Vilm-Tronk$' 2>/dev/null | head -1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Keyboard focus on the window, looked up afresh when the id went stale.
fenster_fokus() {
  local i
  for i in $(seq 10); do
    timeout 10 xdotool windowfocus --sync "$fenster" 2>/dev/null && return 0
    sleep 0.3
    fenster=$(fenster_finden) || true
  done
  fehlschlag "could not focus the window"
}

fehlschlag() {
  echo "FEHLER: $*" >&2
  exit 1
}
