#!/usr/bin/env bash
# Sets up and runs every test: the sanitizer build of the C++ tests, the fuzzers, then the
# full release build with all tests (C++, end to end, window under Xvfb, page in Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
bash skripte/pakete.sh --mit-npm

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

if [[ -x skripte/fuzz.sh ]]; then
  echo "== Fuzzing =="
  bash skripte/fuzz.sh
fi

echo "== Release build, all tests =="
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
