#!/usr/bin/env bash
# The web service under load: wrk with 16 keep-alive connections for 10 s against a ZR2 power-table
# roll (r20+5@10, its + and @ percent-encoded), on an optimised build and a library copy of its own.
# Prints requests per second, latency percentiles, errors and the server's memory (resident set)
# after a warm-up and after the run; fails when the answered rate is under 5,000 a second, p99 is
# 20 ms or more, any request failed, or memory grew by more than 2 MB.
#   bench/http-load.sh [BUILD_FOLDER]      (default build-web-release; DURATION=10s, CONNECTIONS=16)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web-release}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-16}

command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)"; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZR2_TESTS=OFF >/dev/null
cmake --build "$build" --target zr2chat -j2 >/dev/null

folder=$(mktemp -d /tmp/zr2load.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
cp "$build/ZR2_DLL.so" "$folder/"
"$build/zr2chat" --lib "$folder/ZR2_DLL.so" --http 127.0.0.1:0 >"$folder/server.log" 2>&1 &
pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's|.*serving http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$folder/server.log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the server did not start:"; cat "$folder/server.log"; exit 1; }
url="http://127.0.0.1:$port/v2/game_system/ZR2/roll?command=r20%2B5%4010"

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
wrk -t2 -c"$connections" -d2s "$url" >/dev/null  # warm-up: threads, caches, settings files
before=$(rss)
wrk -t2 -c"$connections" -d"$duration" --latency "$url" | tee "$folder/wrk.txt"
after=$(rss)

rate=$(awk '/^Requests\/sec:/ { print int($2) }' "$folder/wrk.txt")
p99=$(awk '$1 == "99%" { print $2 }' "$folder/wrk.txt")
p99ms=$(awk -v t="$p99" 'BEGIN {
  if (t ~ /us$/) v = t / 1000; else if (t ~ /ms$/) v = t + 0; else if (t ~ /s$/) v = t * 1000; else v = 1e9
  printf "%.2f", v }')
errors=$(awk '/Non-2xx|Socket errors/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) n += $i } END { print n + 0 }' \
         "$folder/wrk.txt")
echo "answered: $rate requests/s; p99: $p99ms ms; failed: $errors; server memory: $before kB after warm-up, $after kB after the run"
ok=yes
[ "$rate" -ge 5000 ] || { echo "FAIL: under 5,000 requests/s"; ok=no; }
awk -v v="$p99ms" 'BEGIN { exit !(v < 20) }' || { echo "FAIL: p99 is not under 20 ms"; ok=no; }
[ "$errors" -eq 0 ] || { echo "FAIL: $errors requests failed"; ok=no; }
[ $((after - before)) -le 2048 ] || { echo "FAIL: memory grew by $((after - before)) kB"; ok=no; }
[ $ok = yes ]
