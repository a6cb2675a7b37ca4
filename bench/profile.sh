#!/usr/bin/env bash
# Entering the profile into a 5 MB launcher_profiles.json with 2,000 profiles (read, back up,
# enter, write): our code next to jq doing the same edit with cp and mv, printed as ratios.
# Usage: bench/profile.sh [build dir]   (default build/release; builds profil_bench first)
set -euo pipefail
cd "$(dirname "$0")/.."
bau="${1:-build/release}"
cmake --build "$bau" --target profil_bench >/dev/null
programm="$bau/bench/profile/profil_bench"
command -v jq >/dev/null || { echo "jq fehlt" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$programm" --datei "$tmp/original.json"
groesse=$(stat -c %s "$tmp/original.json")
profile=$(jq '.profiles | length' "$tmp/original.json")
echo "Datei: $((groesse / 1024)) KiB, $profile Profile"

icon="data:image/png;base64,$(head -c 2328 /dev/urandom | base64 -w0)"
runden=10

# jq: back up, set the eight members (created only when absent), write through a temp file.
jq_lauf() {
  local mit_sync="$1" summe=0
  for ((i = 0; i < runden; i++)); do
    cp "$tmp/original.json" "$tmp/launcher_profiles.json"
    local start=$(date +%s%N)
    f="$tmp/launcher_profiles.json"
    [[ -e "$f.vor-vilm-tronk" ]] || cp "$f" "$f.vor-vilm-tronk"
    cp "$f" "$f.vilm-tronk.bak"
    jq --arg t "2025-03-07T18:04:05.123Z" --arg icon "$icon" --arg dir "$tmp/vilm-tronk" \
      '.profiles["vilm-tronk"] |= ((if type == "object" then . else {} end)
         | .created //= $t | .icon = $icon | .lastUsed = $t
         | .lastVersionId = "neoforge-21.1.226" | .name = "Vilm-Tronk" | .type = "custom"
         | .gameDir = $dir | .javaArgs = "-Xmx6G -Xms1G -XX:+UseG1GC")' \
      "$f" > "$tmp/launcher_profiles.vilm-tronk.tmp"
    [[ "$mit_sync" == 1 ]] && sync "$tmp/launcher_profiles.vilm-tronk.tmp"
    mv "$tmp/launcher_profiles.vilm-tronk.tmp" "$f"
    local ende=$(date +%s%N)
    summe=$((summe + ende - start))
    rm -f "$f.vor-vilm-tronk"
  done
  echo "scale=3; $summe / $runden / 1000000" | bc
}

jq_ms=$(jq_lauf 0)
jq_sync_ms=$(jq_lauf 1)
"$programm" --benchmark_filter='BM_ProfilEintragen|BM_ProfilNurLesen|BM_ProfilNurText' \
  --benchmark_format=json --benchmark_repetitions=1 >"$tmp/ergebnis.json" 2>/dev/null
wert() { jq -r --arg n "$1" '.benchmarks[] | select(.name == $n) | .real_time' "$tmp/ergebnis.json"; }
wir_ms=$(wert BM_ProfilEintragen/real_time)
lesen_ms=$(wert BM_ProfilNurLesen/real_time)
text_ms=$(wert BM_ProfilNurText/real_time)

printf 'vilm (lesen+sichern+eintragen+schreiben, mit fsync): %8.2f ms\n' "$wir_ms"
printf '  davon nur lesen (pruefen):                          %8.2f ms\n' "$lesen_ms"
printf '  davon nur Textform (als_json):                      %8.2f ms\n' "$text_ms"
printf 'jq + cp + mv:                                         %8.2f ms\n' "$jq_ms"
printf 'jq + cp + sync + mv:                                  %8.2f ms\n' "$jq_sync_ms"
printf 'Verhaeltnis jq / vilm:         %6.2f\n' "$(echo "scale=4; $jq_ms / $wir_ms" | bc)"
printf 'Verhaeltnis jq+sync / vilm:    %6.2f\n' "$(echo "scale=4; $jq_sync_ms / $wir_ms" | bc)"
