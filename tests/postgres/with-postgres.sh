#!/usr/bin/env bash
# Runs a command with a private PostgreSQL server of its own: a cluster made by initdb in a
# temporary folder, run as an unprivileged user (nobody when started as root) on a free loopback
# port below the ephemeral range (where no client socket of the instances can be holding it when the
# server is stopped and started again), stopped and removed at the end however the command ends.
# The command gets
#   ZR2_POSTGRES_URI  a connection URI of an empty database
#   ZR2_POSTGRES_CTL  a command taking stop or start, to stop the server and start it again, or
#                     pause or resume, to freeze all its processes with SIGSTOP and let them go on
#   tests/postgres/with-postgres.sh COMMAND [ARGS...]
# Exits 77 when PostgreSQL is not installed (under CI=true: 1, a part that cannot run fails).
set -euo pipefail

missing() {
  echo "with-postgres: $1 (Debian package postgresql)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] && [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] || missing "initdb and pg_ctl are not installed"

folder=$(mktemp -d /tmp/zr2pg.XXXXXX)
chmod 755 "$folder"
# initdb refuses root.
as=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$folder"
  as=(runuser -u nobody --)
fi

cat >"$folder/ctl" <<EOF
#!/bin/sh
# stop or start the test's server
case "\$1" in
  stop) exec ${as[*]} "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null ;;
  start) exec ${as[*]} "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \\
    -o "-p \$(cat "$folder/port") -k $folder -c listen_addresses=127.0.0.1 -c max_connections=300" start >/dev/null ;;
  pause|resume)
    signal=STOP; [ "\$1" = resume ] && signal=CONT
    postmaster=\$(head -n 1 "$folder/data/postmaster.pid")
    kill -\$signal "\$postmaster"
    # A child may end meanwhile.
    for child in \$(ps -o pid= --ppid "\$postmaster"); do kill -\$signal "\$child" 2>/dev/null || true; done ;;
  *) echo "ctl: stop, start, pause or resume" >&2; exit 2 ;;
esac
EOF
chmod 755 "$folder/ctl"

cleanup() {
  "$folder/ctl" stop 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"${as[@]}" "$bin/initdb" -D "$folder/data" -U zr2 --auth=trust -E UTF8 --locale=C --no-sync >"$folder/initdb.log" 2>&1 ||
  { cat "$folder/initdb.log" >&2; exit 1; }
# A port below the ephemeral range that nothing listens on; another program may take it before the
# server does, so a start that fails is tried again on another.
started=
for _ in $(seq 20); do
  port=$(python3 "$(dirname "$0")/free_port.py")
  echo "$port" >"$folder/port"
  if "$folder/ctl" start; then started=1; break; fi
done
[ -n "$started" ] || { cat "$folder/server.log" >&2; exit 1; }
"${as[@]}" "$bin/createdb" -h 127.0.0.1 -p "$port" -U zr2 zr2rooms

export ZR2_POSTGRES_URI="postgresql://zr2@127.0.0.1:$port/zr2rooms"
export ZR2_POSTGRES_CTL="$folder/ctl"
"$@"
