#!/usr/bin/env bash
# The web service under load, on an optimised build and a library copy of its own, with rooms in the
# default store. Prints, in one run, each figure beside its target, and fails when one is missed:
#   - rolls (r20+5@10) a second on 16 keep-alive connections (wrk): at least 20,000; p99, failures
#     and the server's memory growth over the run (at most 2 MB) as well;
#   - `#CNT 1` a second in one of 10 rooms, then in one of 10,000 rooms: the second at least 80 % of
#     the first and at least 500;
#   - rolls a second alone, and while one client keeps writing a counter: at least 80 %;
#   - a burst of 2,000 connections opened at once: all answered, p99 at most 1 s;
#   - one client's rolls among 200 clients that send a byte a second: p99 at most 100 ms.
#   bench/http-load.sh [BUILD_FOLDER]      (default build-web-release; DURATION=10s, CONNECTIONS=16)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/load-lib.sh
build=${1:-build-web-release}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-16}

# The burst holds 2,000 connections at once: the client and the server need that many descriptors.
ulimit -n "$(ulimit -Hn)"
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
port=$(serving_port "$folder/server.log") || { echo "the server did not start:"; cat "$folder/server.log"; exit 1; }
url="http://127.0.0.1:$port/v2/game_system/ZR2/roll?command=r20%2B5%4010"

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
rooms_script "$folder/rooms.lua"
wrk_run() {  # wrk_run OUTPUT CONNECTIONS SECONDS [wrk options...]
  local out=$1 c=$2 d=$3
  shift 3
  wrk -t2 -c"$c" -d"$d" --latency "$@" >"$out"
}

echo "== rolls on $connections connections"
wrk -t2 -c"$connections" -d2s "$url" >/dev/null  # warm-up: threads, caches, settings
before=$(rss)
wrk_run "$folder/rolls.txt" "$connections" "$duration" "$url"
after=$(rss)
read -r rate p99 failed < <(figures "$folder/rolls.txt")
echo "rolls: $rate requests/s, p99 $p99 ms, failed $failed; memory $before kB after warm-up, $after kB after"

echo "== #CNT 1 in 10 rooms, then in 10,000"
ROOMS=10 wrk_run "$folder/rooms10.txt" "$connections" 5s -s "$folder/rooms.lua" "$url"
read -r rooms10 _ rooms10failed < <(figures "$folder/rooms10.txt")
python3 bench/http_clients.py fill "$port" 10000
ROOMS=10000 wrk_run "$folder/rooms10k.txt" "$connections" 5s -s "$folder/rooms.lua" "$url"
read -r rooms10k _ rooms10kfailed < <(figures "$folder/rooms10k.txt")
echo "#CNT 1: $rooms10 requests/s with 10 rooms, $rooms10k with 10,000 (failed $rooms10failed, $rooms10kfailed)"

echo "== rolls alone, and beside one client writing a counter"
wrk_run "$folder/alone.txt" "$connections" 5s "$url"
read -r alone _ _ < <(figures "$folder/alone.txt")
ROOMS=1 wrk -t1 -c1 -d7s -s "$folder/rooms.lua" "$url" >"$folder/writer.txt" &
writer=$!
sleep 1
wrk_run "$folder/beside.txt" "$connections" 5s "$url"
read -r beside _ besidefailed < <(figures "$folder/beside.txt")
wait "$writer"
read -r writes _ _ < <(figures "$folder/writer.txt")
echo "rolls: $alone requests/s alone, $beside beside a writer ($writes writes/s)"

echo "== a burst of 2,000 connections"
python3 bench/http_clients.py burst "$port" 2000 | tee "$folder/burst.txt" || true
burstp99=$(sed -n 's/^p99_ms=//p' "$folder/burst.txt")
burstall=$(grep -c 'answered 2000, failed 0' "$folder/burst.txt" || true)

echo "== one client among 200 slow ones"
python3 bench/http_clients.py slow "$port" 200 5 | tee "$folder/slow.txt" || true
slowp99=$(sed -n 's/^p99_ms=//p' "$folder/slow.txt")
slowfailed=$(sed -n 's/.*rolls, failed \([0-9]*\);.*/\1/p' "$folder/slow.txt")

echo
echo "== figures against their targets"
check "$rate >= 20000" "rolls on $connections connections: $rate requests/s (at least 20,000)"
check "$failed == 0 && $rooms10failed == 0 && $rooms10kfailed == 0 && ${besidefailed:-1} == 0" \
  "failed requests under wrk: $failed, $rooms10failed, $rooms10kfailed, ${besidefailed:-?} (none)"
check "$after - $before <= 2048" "server memory over the rolls run: $((after - before)) kB (at most 2,048)"
check "$rooms10k >= 0.8 * $rooms10 && $rooms10k >= 500" \
  "#CNT 1 with 10,000 rooms: $rooms10k requests/s against $rooms10 with 10 (at least 80 % and 500)"
check "$beside >= 0.8 * $alone" "rolls beside a writer: $beside requests/s against $alone alone (at least 80 %)"
check "$burstall == 1 && ${burstp99:-1e9} <= 1000" "burst of 2,000: all answered, p99 ${burstp99:-?} ms (at most 1,000)"
check "${slowfailed:-1} == 0 && ${slowp99:-1e9} <= 100" "among 200 slow clients: p99 ${slowp99:-?} ms (at most 100)"
[ $ok = yes ]
