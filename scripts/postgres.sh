#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for the tests and the demo of the server edition.
#
#   scripts/postgres.sh start DIR   initdb a cluster in DIR (created if missing, must be empty),
#                                   start it on 127.0.0.1 on a free port with a role nfpa
#                                   (superuser, random password, scram-sha-256), print
#                                   PGHOST/PGPORT/PGUSER/PGPASSWORD lines for `eval` and write
#                                   them to DIR/env as well
#   scripts/postgres.sh stop DIR    stop it (fast mode) and remove DIR; harmless when nothing runs
#
# The server refuses to run as root. Run as root (as CI does), the cluster belongs to and runs
# as an unprivileged system user: `postgres` when it exists, otherwise `nfpa-pg`, created on
# the spot. Run as anyone else, it runs as the caller.
set -euo pipefail

usage() {
  echo "usage: postgres.sh start|stop DIR" >&2
  exit 2
}
(($# == 2)) || usage
action=$1
dir=$2
[[ -n "$dir" ]] || usage

find_bindir() {
  local d
  for d in "${PG_BINDIR:-}" /usr/lib/postgresql/15/bin "$(pg_config --bindir 2>/dev/null || true)"; do
    if [[ -n "$d" && -x "$d/initdb" && -x "$d/pg_ctl" ]]; then
      echo "$d"
      return 0
    fi
  done
  echo "postgres.sh: no PostgreSQL server binaries (initdb, pg_ctl) found; install postgresql-15" >&2
  return 1
}

. "$(dirname "$0")/server_user.sh"

as_user() {
  if ((${#run_as[@]})); then
    "${run_as[@]}" "$@"
  else
    "$@"
  fi
}
start() {
  local bindir user port password
  bindir=$(find_bindir)
  user=$(server_user)
  setup_run_as "$user"

  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [[ -n "$(ls -A "$dir")" ]]; then
    echo "postgres.sh: $dir is not empty" >&2
    exit 1
  fi
  # The server user must reach DIR: make the path to it traversable when it is a temporary
  # folder of another user (mktemp -d gives mode 700).
  if [[ $(id -u) -eq 0 ]]; then
    chown "$user" "$dir"
    local p=$dir
    while [[ "$p" != / ]]; do
      p=$(dirname "$p")
      if ! as_user test -x "$p"; then chmod o+x "$p"; fi
    done
  fi
  chmod 700 "$dir"

  password=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
  local pwfile="$dir/.pw"
  (umask 077; printf '%s\n' "$password" >"$pwfile")
  [[ $(id -u) -ne 0 ]] || chown "$user" "$pwfile"

  as_user "$bindir/initdb" -D "$dir/data" -U nfpa --pwfile="$pwfile" \
    --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$pwfile"

  cat >>"$dir/data/postgresql.conf" <<EOF

# Throwaway cluster of scripts/postgres.sh
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 16MB
max_connections = 100
log_min_messages = warning
EOF
  # Only TCP on 127.0.0.1, with a password.
  cat >"$dir/data/pg_hba.conf" <<EOF
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
EOF

  # Start on the first free port from 54329; another process may take it between the test and
  # the start, so a failed start tries the next one.
  port=54329
  local tries=0
  while :; do
    while ! port_free "$port"; do port=$((port + 1)); done
    if as_user "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-p $port" start >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    if ((tries >= 20)); then
      echo "postgres.sh: the server did not start, see $dir/server.log:" >&2
      tail -n 20 "$dir/server.log" >&2 || true
      exit 1
    fi
    port=$((port + 1))
  done

  {
    echo "PGHOST=127.0.0.1"
    echo "PGPORT=$port"
    echo "PGUSER=nfpa"
    echo "PGPASSWORD=$password"
  } >"$dir/env"
  chmod 644 "$dir/env"
  cat "$dir/env"
}

stop() {
  [[ -d "$dir" ]] || return 0
  if [[ -f "$dir/data/postmaster.pid" ]]; then
    local bindir user
    bindir=$(find_bindir)
    user=$(stat -c %U "$dir/data")
    setup_run_as "$user"
    as_user "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
