#!/usr/bin/env bash
# Room writes and room reads through the web service against the disk they land on, on an optimised
# build. Prints, in one run, each figure beside its target, and fails when one is missed:
#   - the disk's rate of small synced writes (fsync), in the folder the databases are in;
#   - `#CNT 1` a second from 64 connections over 1,000 rooms, rooms in SQLite: at least 3x that
#     rate, p99 at most 20 ms; the same on PostgreSQL (one instance, PG=1): at least 2x, and two
#     instances sharing the database, 32 of the connections each: at least 1.6x one;
#   - rolls (r20+5@10) in a room a second on 16 connections, SQLite against INI files: at least 95 %.
#   bench/store-load.sh [BUILD_FOLDER]      (default build-web-release; DURATION=10s, PG=0)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/load-lib.sh
build=${1:-build-web-release}
duration=${DURATION:-10s}
command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)"; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZR2_TESTS=OFF >/dev/null
cmake --build "$build" --target zr2chat -j2 >/dev/null

# On the disk of the build, not in a /tmp that may be memory.
folder=$(mktemp -d "$PWD/$build/storeload.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$folder"
}
trap cleanup EXIT

start() {  # start NAME STORE...: an instance on a port of its own; sets port
  mkdir -p "$folder/$1"
  cp "$build/ZR2_DLL.so" "$folder/$1/"
  "$build/zr2chat" --lib "$folder/$1/ZR2_DLL.so" --http 127.0.0.1:0 "${@:2}" >"$folder/$1.log" 2>&1 &
  pids+=($!)
  port=$(serving_port "$folder/$1.log") || { echo "the server did not start:"; cat "$folder/$1.log"; exit 1; }
}
rooms_script "$folder/rooms.lua"
roll="/v2/game_system/ZR2/roll?command=r20%2B5%4010&room=load1"

echo "== the disk's synced writes"
fsyncs=$(python3 - "$folder/sync.dat" <<'PY'
import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT, 0o600)
n, started = 0, time.monotonic()
while time.monotonic() - started < 3:
    os.pwrite(fd, b"x" * 100, (n % 64) * 4096)
    os.fsync(fd)
    n += 1
print(int(n / (time.monotonic() - started)))
PY
)
echo "fsync: $fsyncs a second"

counts() {  # counts NAME PORT: #CNT 1 over 1,000 rooms from 64 connections; sets cnt cntp99 cntfailed
  python3 bench/http_clients.py fill "$2" 1000 >/dev/null
  ROOMS=1000 wrk -t2 -c64 -d"$duration" --latency -s "$folder/rooms.lua" "http://127.0.0.1:$2/" >"$folder/$1-cnt.txt"
  read -r cnt cntp99 cntfailed < <(figures "$folder/$1-cnt.txt")
  echo "#CNT 1 on $1: $cnt a second, p99 $cntp99 ms, failed $cntfailed"
}
rolls() {  # rolls NAME PORT: rolls in a room on 16 connections; sets rolled
  wrk -t2 -c16 -d2s "http://127.0.0.1:$2$roll" >/dev/null  # warm-up
  wrk -t2 -c16 -d"$duration" "http://127.0.0.1:$2$roll" >"$folder/$1-rolls.txt"
  read -r rolled _ _ < <(figures "$folder/$1-rolls.txt")
  echo "rolls in a room on $1: $rolled a second"
}

echo "== SQLite"
start sqlite --store "sqlite:$folder/sqlite/rooms.sqlite3"
counts sqlite "$port"
sqlitecnt=$cnt sqlitep99=$cntp99 sqlitefailed=$cntfailed
rolls sqlite "$port"
sqliterolls=$rolled
echo "== INI files"
start ini --store ini
python3 bench/http_clients.py fill "$port" 2 >/dev/null
rolls ini "$port"
inirolls=$rolled

if [ "${PG:-0}" = 1 ]; then
  echo "== PostgreSQL, one instance, then two sharing the database"
  BUILD=$build DURATION=$duration FOLDER=$folder tests/postgres/with-postgres.sh bash -c '
    set -euo pipefail
    . bench/load-lib.sh
    servers=()
    trap "kill \${servers[*]} 2>/dev/null; wait" EXIT
    for name in pg pg2; do
      mkdir -p "$FOLDER/$name"
      cp "$BUILD/ZR2_DLL.so" "$FOLDER/$name/"
      "$BUILD/zr2chat" --lib "$FOLDER/$name/ZR2_DLL.so" --http 127.0.0.1:0 --store "$ZR2_POSTGRES_URI" >"$FOLDER/$name.log" 2>&1 &
      servers+=($!)
    done
    port=$(serving_port "$FOLDER/pg.log")
    port2=$(serving_port "$FOLDER/pg2.log")
    python3 bench/http_clients.py fill "$port" 1000 >/dev/null
    ROOMS=1000 wrk -t2 -c64 -d"$DURATION" --latency -s "$FOLDER/rooms.lua" "http://127.0.0.1:$port/" >"$FOLDER/pg-cnt.txt"
    ROOMS=1000 wrk -t1 -c32 -d"$DURATION" --latency -s "$FOLDER/rooms.lua" "http://127.0.0.1:$port/" >"$FOLDER/pg2a-cnt.txt" &
    first=$!
    ROOMS=1000 wrk -t1 -c32 -d"$DURATION" --latency -s "$FOLDER/rooms.lua" "http://127.0.0.1:$port2/" >"$FOLDER/pg2b-cnt.txt"
    wait $first' >&2
  read -r pgrate pgp99 pgfailed < <(figures "$folder/pg-cnt.txt")
  read -r pgarate pgap99 pgafailed < <(figures "$folder/pg2a-cnt.txt")
  read -r pgbrate pgbp99 pgbfailed < <(figures "$folder/pg2b-cnt.txt")
  pg2rate=$((pgarate + pgbrate)) pg2failed=$((pgafailed + pgbfailed))
  pg2p99=$(awk "BEGIN { print ($pgap99 > $pgbp99) ? $pgap99 : $pgbp99 }")
  echo "#CNT 1 on PostgreSQL: $pgrate a second, p99 $pgp99 ms, failed $pgfailed"
  echo "#CNT 1 on two instances: $pg2rate a second ($pgarate + $pgbrate), p99 $pg2p99 ms, failed $pg2failed"
fi

echo
echo "== figures against their targets"
check "$sqlitefailed == 0" "failed #CNT 1 on SQLite: $sqlitefailed (none)"
check "$sqlitecnt >= 3 * $fsyncs" "#CNT 1 on SQLite: $sqlitecnt a second against $fsyncs fsyncs (at least 3x)"
check "$sqlitep99 <= 20" "#CNT 1 on SQLite: p99 $sqlitep99 ms (at most 20)"
check "$sqliterolls >= 0.95 * $inirolls" "rolls in a room: $sqliterolls a second on SQLite against $inirolls on INI (at least 95 %)"
if [ "${PG:-0}" = 1 ]; then
  check "$pgfailed == 0" "failed #CNT 1 on PostgreSQL: $pgfailed (none)"
  check "$pgrate >= 2 * $fsyncs" "#CNT 1 on PostgreSQL: $pgrate a second against $fsyncs fsyncs (at least 2x)"
  check "$pgp99 <= 20" "#CNT 1 on PostgreSQL: p99 $pgp99 ms (at most 20)"
  check "$pg2failed == 0" "failed #CNT 1 on two PostgreSQL instances: $pg2failed (none)"
  check "$pg2rate >= 1.6 * $pgrate" "#CNT 1 on two instances: $pg2rate a second against $pgrate on one (at least 1.6x)"
  check "$pg2p99 <= 20" "#CNT 1 on two instances: p99 $pg2p99 ms (at most 20)"
fi
[ $ok = yes ]
