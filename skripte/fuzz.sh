#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a while on a copy of its
# seed corpus; a crash, a leak or a failed check ends the script with an error.
# FUZZ_SEKUNDEN overrides the run time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

sekunden=${FUZZ_SEKUNDEN:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target nbt_fuzz profile_fuzz

arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT

for ziel in nbt profile; do
  echo "== ${ziel}_fuzz: ${sekunden} s =="
  cp -r "fuzz/$ziel/korpus" "$arbeit/korpus-$ziel"
  mkdir -p "$arbeit/funde-$ziel"
  # Crash files go into the temporary folder, never into the repository.
  if ! (cd "$arbeit/funde-$ziel" &&
        "$OLDPWD/build/fuzz/fuzz/${ziel}_fuzz" -max_total_time="$sekunden" -max_len=4096 \
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
          -artifact_prefix="$arbeit/funde-$ziel/" "$arbeit/korpus-$ziel" \
          2>"$arbeit/$ziel.log"); then
    tail -n 60 "$arbeit/$ziel.log" >&2
    for f in "$arbeit/funde-$ziel"/*; do
      [[ -f $f ]] && { echo "Fund: $(basename "$f")" >&2; od -A x -t x1z "$f" | head -20 >&2; }
    done
    echo "${ziel}_fuzz: Fehler gefunden" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done' "$arbeit/$ziel.log" || true
done
