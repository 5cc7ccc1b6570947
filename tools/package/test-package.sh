#!/usr/bin/env bash
# The Debian package as an operator meets it: builds it (cpack -G DEB), installs it on this machine,
# checks the unit with systemd-analyze verify, starts the unit's command as the unit would (as its
# user, in its state folder; systemd need not be running), rolls over HTTP and reads /healthz and
# /metrics, then installs a rebuilt package of a higher version over it and finds the room's counter
# still there. The installed console runs too. The package is purged at the end
# (ZR2_PACKAGE_KEEP=1 keeps it). Needs root. When it cannot run it is skipped with a notice; under
# CI (CI=true) it fails instead.
#   tools/package/test-package.sh        (build folder: build-package/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR2_BUILD_PACKAGE:-$root/build-package}
unit=/usr/lib/systemd/system/zr2chat.service
state=/var/lib/zr2chat

unavailable() {
  if [ "${CI:-}" = true ]; then
    echo "!!! THE DEBIAN PACKAGE TEST CANNOT RUN: $*" >&2
    exit 1
  fi
  echo "!!! the Debian package test is skipped: $*" >&2
  exit 0
}
fail() {
  echo "test-package: $*" >&2
  [ -f "$build/service.log" ] && { echo "--- the service's output:" >&2; cat "$build/service.log" >&2; }
  exit 1
}
[ "$(id -u)" = 0 ] || unavailable "installing a package needs root"
for tool in cpack dpkg-deb dpkg-shlibdeps systemd-analyze setpriv python3 apt-get; do
  command -v "$tool" >/dev/null || unavailable "$tool is not installed (tools/install-packages.sh)"
done

package() {  # VERSION: builds the package of that version; prints its file
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZR2_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
        -DZR2_PACKAGE_VERSION="$1" >/dev/null
  cmake --build "$build" --target zr2chat zr2tables ZR2_DLL -j2 >/dev/null
  (cd "$build" && cpack -G DEB >/dev/null)
  ls "$build"/zr2_"$1"_*.deb
}
install_package() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq install -y --allow-downgrades "$1" >/dev/null
}
cleanup() {
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ "${ZR2_PACKAGE_KEEP:-0}" != 1 ]; then
    DEBIAN_FRONTEND=noninteractive dpkg --purge zr2 >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

# An HTTP GET: prints the status, a tab and the body.
get() {
  python3 - "$1" <<'PY'
import sys, urllib.request, urllib.error
try:
    with urllib.request.urlopen(sys.argv[1], timeout=10) as r:
        print(r.status, r.read().decode(), sep="\t")
except urllib.error.HTTPError as e:
    print(e.code, e.read().decode(), sep="\t")
PY
}

# Starts the unit's ExecStart as the unit would: its User, its state folder, on a free port.
port=""
start_service() {
  local command user
  command=$(sed -n 's/^ExecStart=//p' "$unit")
  user=$(sed -n 's/^User=//p' "$unit")
  [ -n "$command" ] && [ -n "$user" ] || fail "the unit names no ExecStart or User"
  [ -d "$state" ] && [ "$(stat -c %U "$state")" = "$user" ] || fail "$state is not $user's"
  # shellcheck disable=SC2086 # the unit's command line is split into words as systemd splits it
  set -- ${command/127.0.0.1:8080/127.0.0.1:0}
  # setpriv execs the command (runuser would stay as its parent and answer SIGTERM for it).
  (cd / && exec setpriv --reuid="$user" --regid="$user" --init-groups \
     env -i PATH=/usr/bin:/bin HOME="$state" STATE_DIRECTORY="$state" "$@") \
    >"$build/service.log" 2>&1 &
  pid=$!
  port=""
  for _ in $(seq 1 200); do
    port=$(sed -n 's|^zr2chat: serving http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$build/service.log")
    [ -n "$port" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the service ended at its start"
    sleep 0.05
  done
  fail "the service did not start"
}
stop_service() {
  kill -TERM "$pid"
  wait "$pid" || fail "the service did not stop with status 0"
  pid=""
}
expect() {  # WHAT ACTUAL PATTERN
  [[ "$2" =~ $3 ]] || fail "$1: expected /$3/, got: $2"
}

echo "== the package, installed"
first=$(package 1.0.0)
dpkg-deb --field "$first" Depends | grep -q "libicu" || fail "the package declares no dependency on ICU"
install_package "$first"
[ -x /usr/bin/zr2chat ] && [ -x /usr/bin/zr2tables ] && [ -f "$unit" ] && [ -f /usr/share/zr2/ll_treasure.tsv ] ||
  fail "the package did not install its files"
systemd-analyze verify "$unit" || fail "systemd-analyze verify failed on the unit"
expect "zr2tables --help" "$(zr2tables --help)" "^usage: zr2tables"
home=$(mktemp -d)
expect "the installed console" "$(HOME=$home zr2chat --nick taro --channel '#t' -e '#mode zr2' -e '#CNT 2')" \
       "カウンタ：0→2"
[ -f "$home/.local/state/zr2chat/Vellum.ini" ] || fail "the installed console kept its settings elsewhere"
rm -rf "$home"

echo "== the unit's command: a roll in a room, /healthz, /metrics, the access log"
start_service
expect "a change in a room" "$(get "http://127.0.0.1:$port/v2/game_system/ZR2/roll?command=%23CNT%205&room=ops")" \
       "^200.*0→5"
expect "/healthz" "$(get "http://127.0.0.1:$port/healthz")" "^200"
metrics=$(get "http://127.0.0.1:$port/metrics")
expect "/metrics" "$metrics" "zr2chat_rolls_total 1"
expect "/metrics" "$metrics" "zr2chat_http_requests_total\{route=\"/healthz\",status=\"200\"\} 1"
stop_service
[ -f "$state/zr2rooms.sqlite3" ] || fail "the rooms are not in $state"
grep -q '"GET /healthz HTTP/1.1" 200' "$build/service.log" || fail "no access log line for /healthz"

echo "== upgraded to a rebuilt package: the room is still there"
second=$(package 1.0.1)
install_package "$second"
[ "$(dpkg-query -W -f '${Version}' zr2)" = 1.0.1 ] || fail "the upgrade did not install 1.0.1"
start_service
expect "the room after the upgrade" \
       "$(get "http://127.0.0.1:$port/v2/game_system/ZR2/roll?command=%23CNT%201&room=ops")" "^200.*5→6"
stop_service
echo "the Debian package: installed, served, upgraded with its rooms"
