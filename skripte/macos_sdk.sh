#!/bin/bash
# The macOS sources against a real macOS SDK (Apple's headers, the SDK's libc++, WebKit's public
# headers), when such a sysroot is on this machine: the stand-in headers never compile the
# portable sources for a macOS target, so a Linux-only call there is seen only here.
#   macos_sdk.sh <source folder> [<sysroot>] [<pruefen.sh of the SDK check>]
# The sysroot and the check may also come from VILM_MACOS_SYSROOT and VILM_MACOS_PRUEFUNG (these
# win). Without a sysroot the test is skipped (exit 77). Passes only when every file is clean and
# all five controls answer.
set -uo pipefail
quelle=$1
sysroot=${VILM_MACOS_SYSROOT:-${2:-}}
pruefung=${VILM_MACOS_PRUEFUNG:-${3:-$quelle/../shared/macos-sdk/pruefen.sh}}

if [ -z "$sysroot" ]; then
  echo "skipped: no macOS sysroot given (VILM_MACOS_SYSROOT)"
  exit 77
fi
[ -d "$sysroot" ] || { echo "VILM_MACOS_SYSROOT is not a folder: $sysroot" >&2; exit 1; }
[ -x "$pruefung" ] || { echo "SDK check not found: $pruefung (VILM_MACOS_PRUEFUNG)" >&2; exit 1; }

ausgabe=$(cd "$quelle" && "$pruefung" "$sysroot" --mit-tests 2>&1)
code=$?
echo "$ausgabe"
[ $code -eq 0 ] || { echo "SDK check failed (exit $code)" >&2; exit 1; }
# Warnings count too: the Mac build must be as quiet as this one.
kontrollen=$(grep -c '^control ok: ' <<<"$ausgabe")
zahlen=$(tail -n 1 <<<"$ausgabe")
if [ "$kontrollen" -ne 5 ] || ! grep -qE '^([0-9]+) files: \1 clean, 0 with warnings only, 0 failing$' <<<"$zahlen"; then
  echo "expected 5 controls ok and every file clean, got $kontrollen controls and: $zahlen" >&2
  exit 1
fi
