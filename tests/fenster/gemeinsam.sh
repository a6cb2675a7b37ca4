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

xvfb_starten() {
  # macOS: the logged-in desktop of the machine shows the window.
  [ "$(uname)" = Darwin ] && return 0
  exec 5>"$TMP/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$TMP/xvfb.log" 2>&1 &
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

fehlschlag() {
  echo "FEHLER: $*" >&2
  exit 1
}
