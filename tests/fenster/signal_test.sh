#!/bin/bash
# A closed terminal (SIGHUP), Ctrl+C (SIGINT) and SIGTERM each end the window the way closing it
# does: from the main loop, with the exit status 128 + signal, not killed by the signal itself.
#   signal_test.sh <program>
source "$(dirname "$0")/gemeinsam.sh"
programm=$1
xvfb_starten
mkdir -p "$TMP/minecraft"
echo '{"profiles": {}, "settings": {}, "version": 3}' >"$TMP/minecraft/launcher_profiles.json"

# Python starts the program, so that no signal is ignored from the start (a shell's background
# job would ignore SIGINT, and a program that never catches it would then look like one that does).
for name in HUP INT TERM; do
  VILM_TRONK_MC_ORDNER="$TMP/minecraft" python3 - "$programm" "$name" <<'PY' || exit 1
import signal, subprocess, sys, time

programm, name = sys.argv[1], sys.argv[2]
nummer = getattr(signal, "SIG" + name)
kind = subprocess.Popen([programm], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
# The window shows only after the shell has set up its signal sources.
for _ in range(600):
    gefunden = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vilm-Tronk$"],
                              capture_output=True, text=True).stdout.strip()
    if gefunden or kind.poll() is not None:
        break
    time.sleep(0.1)
if not gefunden:
    kind.kill()
    sys.exit(f"FEHLER: SIG{name}: no window ({kind.wait()}): {kind.stderr.read().decode()}")
kind.send_signal(nummer)
try:
    code = kind.wait(timeout=60)
except subprocess.TimeoutExpired:
    kind.kill()
    sys.exit(f"FEHLER: SIG{name}: the window did not end")
if code != 128 + nummer:
    wie = f"was killed by {signal.Signals(-code).name}" if code < 0 else f"ended with {code}"
    sys.exit(f"FEHLER: SIG{name}: the program {wie}, not with {128 + nummer}")
print(f"SIG{name}: ended with {code}")
PY
done
echo "signals: passed"
