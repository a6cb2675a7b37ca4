#!/usr/bin/env bash
# Download and unpack, ours against curl and tar on the same data in one run; prints ratios.
# Usage: bench/laden.sh [build dir]   (default build/release; builds laden_bench there)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/release}
cmake --build "$BUILD" --target laden_bench >/dev/null
BENCH=$BUILD/bench/laden/laden_bench
PY=$(command -v /usr/bin/python3 || command -v python3)

T=$(mktemp -d /tmp/vilm-laden-bench-XXXXXX)
SERVER=
aufraeumen() {
  [[ -n $SERVER ]] && kill "$SERVER" 2>/dev/null || true
  rm -rf "$T"
}
trap aufraeumen EXIT

# Test CA and server certificate, a 512 MiB file, openssl's own HTTPS file server.
cd "$T"
openssl req -x509 -days 1 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout ca.key -out ca.pem -subj /CN=Bench-CA -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key \
  -out srv.csr -subj /CN=127.0.0.1 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >srv.ext
openssl x509 -req -days 1 -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile srv.ext \
  -out srv.pem 2>/dev/null
mkdir www
head -c $((512 << 20)) /dev/urandom >www/gross.bin
SHA=$(sha256sum www/gross.bin | cut -d' ' -f1)
PORT=$((20000 + RANDOM % 20000))
(cd www && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$PORT" -cert ../srv.pem \
  -key ../srv.key) >/dev/null 2>&1 &
SERVER=$!
URL=https://127.0.0.1:$PORT/gross.bin
for _ in $(seq 50); do curl -s --cacert ca.pem -o /dev/null "$URL" -r 0-0 && break; sleep 0.1; done
cd - >/dev/null

jetzt() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
RUNDEN=5

echo "== datei_holen, 512 MiB over loopback HTTPS (openssl s_server -WWW), $RUNDEN interleaved rounds =="
curl_allein=()
curl_sha=()
unsere=()
for _ in $(seq $RUNDEN); do
  a=$(jetzt); curl -s --cacert "$T/ca.pem" -o "$T/curl.bin" "$URL"; b=$(jetzt)
  curl_allein+=($(((b - a) / 1000000)))
  rm -f "$T/curl.bin"
  a=$(jetzt); curl -s --cacert "$T/ca.pem" -o "$T/curl.bin" "$URL" && sha256sum "$T/curl.bin" >/dev/null; b=$(jetzt)
  curl_sha+=($(((b - a) / 1000000)))
  rm -f "$T/curl.bin"
  VILM_BENCH_URL=$URL VILM_BENCH_CA=$T/ca.pem VILM_BENCH_SHA256=$SHA VILM_BENCH_ZIEL=$T/ours.bin \
    "$BENCH" --benchmark_filter=BM_DateiHolen --benchmark_format=json >"$T/holen.json" 2>/dev/null
  unsere+=($("$PY" -c 'import json,sys; print(int(json.load(open(sys.argv[1]))["benchmarks"][0]["real_time"]))' "$T/holen.json"))
  rm -f "$T/ours.bin"
done
ours=$(printf '%s\n' "${unsere[@]}" | median)
ca=$(printf '%s\n' "${curl_allein[@]}" | median)
cs=$(printf '%s\n' "${curl_sha[@]}" | median)
echo "rounds (ms): curl ${curl_allein[*]} | curl + sha256sum ${curl_sha[*]} | datei_holen ${unsere[*]}"
# Peak memory of one whole download, process-wide.
VILM_BENCH_URL=$URL VILM_BENCH_CA=$T/ca.pem VILM_BENCH_SHA256=$SHA VILM_BENCH_ZIEL=$T/ours.bin \
  /usr/bin/time -f %M -o "$T/rss" "$BENCH" --benchmark_filter=BM_DateiHolen >/dev/null 2>&1
rss_ours=$(cat "$T/rss")
/usr/bin/time -f %M -o "$T/rss" curl -s --cacert "$T/ca.pem" -o "$T/curl.bin" "$URL"
rss_curl=$(cat "$T/rss")
rm -f "$T/ours.bin" "$T/curl.bin"
printf 'curl alone        %6d ms (median)\n' "$ca"
printf 'curl + sha256sum  %6d ms\n' "$cs"
printf 'datei_holen       %6d ms   ratio to curl alone %.2f (goal <= 1.15), to curl + sha256sum %.2f\n' \
  "$ours" "$(echo "$ours / $ca" | bc -l)" "$(echo "$ours / $cs" | bc -l)"
printf 'peak RSS          datei_holen %d KiB (goal < 32768), curl %d KiB\n' "$rss_ours" "$rss_curl"
kill "$SERVER" 2>/dev/null || true
SERVER=

echo "== entpacken of a JRE-sized .tar.gz, median of 5 =="
"$PY" bench/laden/jre_archiv.py "$T/jre.tar.gz"
echo "archive: $(($(stat -c %s "$T/jre.tar.gz") / 1000000)) MB, $(tar tzf "$T/jre.tar.gz" | wc -l) entries"
tar_zeiten=()
for _ in $(seq 5); do
  rm -rf "$T/tar" && mkdir "$T/tar"
  sync
  a=$(jetzt); tar xzf "$T/jre.tar.gz" -C "$T/tar"; b=$(jetzt)
  tar_zeiten+=($(((b - a) / 1000000)))
done
rm -rf "$T/tar"
VILM_BENCH_ARCHIV=$T/jre.tar.gz VILM_BENCH_ZIEL=$T/ours \
  "$BENCH" --benchmark_filter=BM_Entpacken --benchmark_format=json >"$T/entpacken.json" 2>/dev/null
ours=$("$PY" -c 'import json,sys; d=json.load(open(sys.argv[1]))["benchmarks"]; print("\n".join(str(int(b["real_time"])) for b in d if b.get("run_type")=="iteration"))' "$T/entpacken.json" | median)
tz=$(printf '%s\n' "${tar_zeiten[@]}" | median)
printf 'tar xzf           %6d ms\n' "$tz"
printf 'entpacken         %6d ms   ratio to tar xzf %.2f\n' "$ours" "$(echo "$ours / $tz" | bc -l)"
