#!/bin/bash
# Type-checks the macOS sources on Linux: clang with libc++, Objective-C++ with ARC, for a macOS
# target at the oldest supported version, against the stand-in SDK headers in macos/ that declare
# the Apple calls those sources use with Apple's introduction versions. Catches typos, wrong
# types, missing casts, ARC mistakes and calls newer than that version outside @available; whether
# the calls do what they should only the macOS job shows.
#   pruefen.sh <source folder> <folder of the generated headers> <oldest macOS, e.g. 13.3>
set -euo pipefail
quelle=$1
generiert=$2
mindestens=$3
hier=$(cd "$(dirname "$0")" && pwd)

# The C library is glibc's, for the host's architecture: a macOS target does not look in its
# multiarch folder, and clang's Apple-only nullability macros clash with glibc's __nonnull.
# Availability does not depend on the architecture.
bibliothek=/usr/include/$(clang++ -print-multiarch)
ziel() { echo "$(uname -m)-apple-macos$1"; }
gemeinsam=(clang++ -std=c++20 -stdlib=libc++ -fsyntax-only -Wall -Wextra -Werror
  -Werror=unguarded-availability -Werror=deprecated-declarations
  -U__nonnull -U__nullable -D_GNU_SOURCE -D__NO_CTYPE
  -isystem "$hier/macos" -isystem "$bibliothek"
  -I "$quelle/src" -I "$quelle/tests" -I "$generiert")
objc=(-x objective-c++ -fobjc-arc -fobjc-runtime="macosx-$mindestens" -fblocks -fobjc-exceptions)

fehler=0
pruefe() {
  if "$@"; then echo "ok: ${*: -1}"; else fehler=1; fi
}
for f in "$quelle"/src/plattform/macos/*.cpp; do
  pruefe "${gemeinsam[@]}" -target "$(ziel "$mindestens")" "$f"
done
for f in "$quelle"/src/fenster/macos/*.mm "$quelle"/tests/fenster/macos/*.mm; do
  [ -e "$f" ] || continue
  pruefe "${gemeinsam[@]}" -target "$(ziel "$mindestens")" "${objc[@]}" "$f"
done

# The check itself: the unguarded call to an API newer than the target must be reported, and so
# must the deprecated call once the target reaches its deprecation.
muss_scheitern() {
  local version=$1 erwartet=$2 ausgabe
  shift 2
  if ausgabe=$("${gemeinsam[@]}" -target "$(ziel "$version")" "${objc[@]}" "$@" \
    "$hier/unbewacht.mm" 2>&1); then
    echo "FEHLT: unbewacht.mm passes for macOS $version"
    fehler=1
  elif ! grep -qF "$erwartet" <<<"$ausgabe"; then
    echo "FEHLT: unbewacht.mm for macOS $version without: $erwartet"
    echo "$ausgabe"
    fehler=1
  else
    echo "ok: unbewacht.mm for macOS $version reports: $erwartet"
  fi
}
muss_scheitern "$mindestens" "'activate' is only available on macOS 14.0 or newer"
# Apple's headers only announce this deprecation (API_TO_BE_DEPRECATED); brought forward to the
# target, as Apple's availability.h suggests, it must be reported.
muss_scheitern "$mindestens" \
  "'activateIgnoringOtherApps:' is deprecated: first deprecated in macOS $mindestens" \
  -DAPI_TO_BE_DEPRECATED="$mindestens"
exit $fehler
