#!/bin/bash
# Type-checks the macOS sources on Linux: clang with libc++, Objective-C++ with ARC, against the
# stand-in SDK headers in macos/ that declare the Apple calls those sources use. Catches typos,
# wrong types, missing casts and ARC mistakes between runs on a Mac; whether the calls do what
# they should only the macOS job shows.
#   pruefen.sh <source folder> <folder of the generated headers>
set -euo pipefail
quelle=$1
generiert=$2
hier=$(cd "$(dirname "$0")" && pwd)

gemeinsam=(clang++ -std=c++20 -stdlib=libc++ -fsyntax-only -Wall -Wextra -Werror
  -isystem "$hier/macos" -I "$quelle/src" -I "$quelle/tests" -I "$generiert")
objc=(-x objective-c++ -fobjc-arc -fobjc-runtime=macosx-13.3 -fblocks -fobjc-exceptions)

fehler=0
pruefe() {
  if "$@"; then echo "ok: ${*: -1}"; else fehler=1; fi
}
for f in "$quelle"/src/plattform/macos/*.cpp; do
  pruefe "${gemeinsam[@]}" "$f"
done
for f in "$quelle"/src/fenster/macos/*.mm "$quelle"/tests/fenster/macos/*.mm; do
  [ -e "$f" ] || continue
  pruefe "${gemeinsam[@]}" "${objc[@]}" "$f"
done
exit $fehler
