#!/usr/bin/env bash
# Rooms' live feeds under load, on an optimised build with rooms in SQLite. Prints, in one run, each
# figure beside its target, and fails when one is missed:
#   - 100 rooms of 10 pages each, rolls posted into the rooms in turn (RATE a second, ROLLS of them):
#     every entry reaches every page of its room, p99 from sending the roll to its entry on the
#     room's last page at most 50 ms (each page's p50, p99 and max too);
#   - 10,000 idle pages (10 a room): the service's resident memory grows by at most 20 KB a page,
#     the page past the limit (10,000 sockets) is refused with 503, and a roll is still answered.
#   bench/live-load.sh [BUILD_FOLDER]      (default build-web-release; ROLLS=3000, RATE=100)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/load-lib.sh
build=${1:-build-web-release}
rolls=${ROLLS:-3000}
rate=${RATE:-100}

# 10,000 pages and one more on the client's side. The service starts with the usual soft limit of
# 1,024 descriptors and raises it itself, as it does under systemd.
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" -gt 10100 ] || { echo "10,000 sockets need more descriptors than ulimit -Hn gives ($(ulimit -Hn))"; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZR2_BENCHMARKS=ON -DZR2_TESTS=OFF >/dev/null
cmake --build "$build" --target zr2chat live_load -j2 >/dev/null

folder=$(mktemp -d "$PWD/$build/liveload.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT

start() {  # start NAME: a service of its own on rooms in SQLite; sets pid and port
  if [ -n "$pid" ]; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  mkdir -p "$folder/$1"
  cp "$build/ZR2_DLL.so" "$folder/$1/"
  (ulimit -Sn 1024 && exec "$build/zr2chat" --lib "$folder/$1/ZR2_DLL.so" --http 127.0.0.1:0 --store "sqlite:$folder/$1/rooms.sqlite3") \
    >"$folder/$1.log" 2>&1 &
  pid=$!
  port=$(serving_port "$folder/$1.log") || { echo "the server did not start:"; cat "$folder/$1.log"; exit 1; }
}
figure() { awk -v name="$1" '$1 == name { print $2 }' "$2"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "== 100 rooms x 10 pages, $rolls rolls at $rate a second (load average $(load))"
start rolls
"$build/bench/live_load" rolls "$port" 100 10 "$rolls" "$rate" | tee "$folder/rolls.txt"
rollsload=$(load)

echo "== 10,000 idle pages (load average $(load))"
start idle
"$build/bench/live_load" idle "$port" "$pid" 10000 | tee "$folder/idle.txt"
idleload=$(load)

r() { figure "$1" "$folder/rolls.txt"; }
i() { figure "$1" "$folder/idle.txt"; }
echo
echo "== figures against their targets (load average $rollsload during the rolls, $idleload with the idle pages; 2 cores)"
check "$(r pages_failed) + $(r pages_lost) == 0" "pages that did not join or were dropped: $(r pages_failed), $(r pages_lost) of $(r pages) (none)"
check "$(r rolls_failed) == 0" "rolls not answered 200: $(r rolls_failed) of $(r rolls) (none)"
check "$(r entries_missing) + $(r entries_unkept) == 0" "entries missing on a page: $(r entries_missing), not kept: $(r entries_unkept) (none)"
check "$(r whole_p99) <= 50" "roll to the room's last page: $(r whole_count) rolls, p50 $(r whole_p50) ms, p99 $(r whole_p99) ms, max $(r whole_max) ms (p99 at most 50)"
echo "        roll to each page: $(r each_count) entries, p50 $(r each_p50) ms, p99 $(r each_p99) ms, max $(r each_max) ms"
echo "        roll to its HTTP answer: p50 $(r answer_p50) ms, p99 $(r answer_p99) ms, max $(r answer_max) ms"
check "$(i pages_failed) + $(i pages_lost) == 0" "idle pages that did not join or were dropped: $(i pages_failed), $(i pages_lost) of $(i pages) (none)"
check "$(i per_page_bytes) <= 20480" "resident memory: $(i resident_before_kb) kB, $(i resident_after_kb) kB with the pages: $(i per_page_bytes) bytes a page (at most 20 KB)"
check "$(i one_more_status) == 503" "a page past 10,000 sockets: $(i one_more_status) (503)"
check "$(i roll_with_pages) == 1" "a roll with the 10,000 pages open: $(i roll_with_pages) (1: answered)"
[ $ok = yes ]
