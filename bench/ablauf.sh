#!/usr/bin/env bash
# A whole --mit-neoforge dry run on loopback (about 50 MB of downloads) next to curl fetching the
# same files and the installer stand-in on its own: wall time, peak RSS and the run's overhead.
# Usage: bench/ablauf.sh [build folder] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
BAU=${1:-build/release}
RUNDEN=${2:-5}
cmake --build "$BAU" --target vilm-tronk-testbau e2e_falsches_java >/dev/null
exec python3 bench/ablauf/messen.py "$BAU" "$RUNDEN"
