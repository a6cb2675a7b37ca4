#!/usr/bin/env bash
# Runs every benchmark script side by side with its reference tool and prints the ratios.
# Needs the release build (cmake --preset release && cmake --build --preset release).
set -uo pipefail
cd "$(dirname "$0")"
status=0
for s in *.sh; do
  [[ $s == run.sh ]] && continue
  echo "===== ${s%.sh} ====="
  bash "$s" || { echo "(${s} failed)"; status=1; }
done
exit $status
