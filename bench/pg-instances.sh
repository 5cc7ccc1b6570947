#!/usr/bin/env bash
# `#CNT 1` a second (in one of 10 rooms) on an optimised build with the rooms in PostgreSQL: one
# instance, then two instances sharing the database, each driven by wrk on its own connections.
# Runs beside a private server of tests/postgres/with-postgres.sh.
#   bench/pg-instances.sh [BUILD_FOLDER]      (default build-web-release; DURATION=10s, CONNECTIONS=16)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web-release}
command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)"; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZR2_TESTS=OFF >/dev/null
cmake --build "$build" --target zr2chat -j2 >/dev/null
export BUILD=$build DURATION=${DURATION:-10s} CONNECTIONS=${CONNECTIONS:-16}
exec tests/postgres/with-postgres.sh bash -c '
set -euo pipefail
folder=$(mktemp -d /tmp/zr2pgload.XXXXXX)
# Each instance notes its process id: start runs in a subshell.
trap "kill \$(cat $folder/*.pid 2>/dev/null) 2>/dev/null; wait; rm -rf $folder" EXIT
cat >"$folder/rooms.lua" <<LUA
local i = math.random(0, 9)
request = function()
  i = (i + 1) % 10
  return wrk.format("GET", "/v2/game_system/ZR2/roll?command=%23CNT%201&room=load" .. i)
end
LUA
start() {  # start NAME: an instance on a port of its own; prints the port
  mkdir "$folder/$1"
  cp "$BUILD/ZR2_DLL.so" "$folder/$1/"
  "$BUILD/zr2chat" --lib "$folder/$1/ZR2_DLL.so" --http 127.0.0.1:0 --store "$ZR2_POSTGRES_URI" >"$folder/$1.log" 2>&1 &
  echo $! >"$folder/$1.pid"
  for _ in $(seq 100); do
    port=$(sed -n "s|.*serving http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p" "$folder/$1.log")
    [ -n "$port" ] && { echo "$port"; return; }
    sleep 0.05
  done
  cat "$folder/$1.log" >&2
  exit 1
}
rate() { awk "/Requests\/sec/ { printf \"%d\", \$2 }" "$1"; }
failed() { awk "/Non-2xx/ { n = \$4 } END { print n + 0 }" "$1"; }
run() {  # run OUTPUT PORT
  wrk -t2 -c"$CONNECTIONS" -d"$DURATION" -s "$folder/rooms.lua" "http://127.0.0.1:$2/" >"$1"
}
a=$(start a)
b=$(start b)
wrk -t2 -c"$CONNECTIONS" -d2s -s "$folder/rooms.lua" "http://127.0.0.1:$a/" >/dev/null  # warm-up
run "$folder/one.txt" "$a"
echo "one instance: $(rate "$folder/one.txt") #CNT 1 a second on $CONNECTIONS connections (non-2xx $(failed "$folder/one.txt"))"
run "$folder/a.txt" "$a" & first=$!
run "$folder/b.txt" "$b"
wait "$first"
total=$(( $(rate "$folder/a.txt") + $(rate "$folder/b.txt") ))
echo "two instances: $total #CNT 1 a second, $CONNECTIONS connections each ($(rate "$folder/a.txt") + $(rate "$folder/b.txt");" \
     "non-2xx $(failed "$folder/a.txt") + $(failed "$folder/b.txt"))"
'
