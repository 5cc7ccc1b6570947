# What the load benchmarks share; sourced by them.

# serving_port LOG: the port an instance says it serves on, once it does (within 5 s); fails when
# it did not start.
serving_port() {
  local port
  for _ in $(seq 100); do
    port=$(sed -n 's|.*serving http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$1")
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.05
  done
  return 1
}

# figures FILE: wrk's answered rate, p99 in ms and failed requests, as "RATE P99 FAILED".
figures() {
  awk '
    /^Requests\/sec:/ { rate = int($2) }
    $1 == "99%" { t = $2; if (t ~ /us$/) p99 = t / 1000; else if (t ~ /ms$/) p99 = t + 0; else if (t ~ /s$/) p99 = t * 1000 }
    /Non-2xx|Socket errors/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) failed += $i }
    END { printf "%d %.2f %d\n", rate, p99, failed }' "$1"
}

ok=yes
check() {  # check CONDITION TEXT: prints TEXT with ok or below target
  if awk "BEGIN { exit !($1) }"; then echo "  ok    $2"; else echo "  MISS  $2"; ok=no; fi
}

# rooms_script FILE: a wrk script of `#CNT 1` in one room after another of ROOMS (default 10).
rooms_script() {
  cat >"$1" <<'LUA'
local rooms = tonumber(os.getenv("ROOMS") or "10")
local i = math.random(0, rooms - 1)
request = function()
  i = (i + 1) % rooms
  return wrk.format("GET", "/v2/game_system/ZR2/roll?command=%23CNT%201&room=load" .. i)
end
LUA
}
