#!/usr/bin/env bash
# A throwaway high-availability pair of PostgreSQL 15 servers on one machine, for the failover
# test and for trying the set-up of docs/terminal.md: pg_auto_failover's monitor and two nodes
# on loopback ports, with synchronous replication, so that a commit the component reports is on
# both nodes while both run.
#
#   scripts/ha.sh start DIR [NFPA]  create the monitor and the nodes in DIR (created if missing,
#                                   must be empty), start them, make the role nfpa (superuser,
#                                   random password, scram-sha-256) and the database terminal,
#                                   fill it with `NFPA init --connection ... --demo` (NFPA:
#                                   build/nfpa by default), print the variables below for `eval`
#                                   and write them to DIR/env
#   scripts/ha.sh stop DIR          stop everything (also a half-made pair) and remove DIR
#   scripts/ha.sh state DIR         the engine's view: pg_autoctl show state
#   scripts/ha.sh primary DIR       the name of the node the monitor holds primary (node1, node2)
#   scripts/ha.sh switchover DIR    the engine's own switchover (pg_autoctl perform switchover)
#   scripts/ha.sh kill DIR NODE     the node lost as a machine is lost: kill -9 of its keeper
#                                   (pg_autoctl) and of its postmaster, nothing shut down cleanly
#   scripts/ha.sh run DIR NODE      start a node's keeper again; it rejoins as a standby
#   scripts/ha.sh wait DIR STATES   wait (60 s at most) until the nodes' states, reported and
#                                   assigned, are STATES in any order, for instance "primary
#                                   secondary" (a node lost still counts with its last state)
#
# DIR/env holds HA_MONITOR_PORT, HA_NODE1_PORT, HA_NODE2_PORT, PGHOST, PGUSER, PGPASSWORD and
# NFPA_CONNECTION, the connection string that reaches whichever node is primary: psqlODBC hands
# its two hosts (Server) and pqopt's ports to libpq, and pqopt's target_session_attrs=read-write
# makes libpq skip the node that is not primary.
#
# Why pg_auto_failover: one engine, packaged by Debian for PostgreSQL 15, whose monitor is
# itself a PostgreSQL server: no separate consensus store (etcd) and no REST agent to run, and
# a two-node pair with synchronous replication is its default. Its keeper restarts a crashed
# postmaster on the spot, so a node is lost only when its keeper goes with it (`kill`).
#
# The servers refuse to run as root. Run as root, everything belongs to and runs as `postgres`
# when that user exists, otherwise `nfpa-pg`, created on the spot; run as anyone else, as the
# caller. A start that fails stops and removes what it made.
set -euo pipefail

usage() {
  echo "usage: ha.sh start DIR [NFPA] | stop DIR | state DIR | primary DIR | switchover DIR |" \
    "kill DIR NODE | run DIR NODE | wait DIR STATES" >&2
  exit 2
}
(($# >= 2)) || usage
action=$1
dir=$2
[[ -n "$dir" ]] || usage
root=$(cd "$(dirname "$0")/.." && pwd)
bindir=/usr/lib/postgresql/15/bin
nodes=(node1 node2)

. "$root/scripts/server_user.sh"
# A command as the server user, with pg_auto_failover's configuration and state kept in DIR.
as_user() {
  # The engine's commands take their servers from their options, never from the caller's PG*
  # variables (scripts/test.sh exports those of its own server).
  local env=(env -u PGHOST -u PGHOSTADDR -u PGPORT -u PGUSER -u PGPASSWORD -u PGDATABASE
    -u PGDATA -u PGSERVICE -u PGOPTIONS "HOME=$dir" "XDG_CONFIG_HOME=$dir/xdg/config" "XDG_DATA_HOME=$dir/xdg/data"
    "XDG_RUNTIME_DIR=$dir/xdg/run" "PG_CONFIG=$bindir/pg_config" "PATH=$bindir:$PATH")
  if ((${#run_as[@]})); then
    "${run_as[@]}" "${env[@]}" "$@"
  else
    "${env[@]}" "$@"
  fi
}
# The owner of an existing DIR runs its commands.
adopt() {
  [[ -d "$dir" ]] || { echo "ha.sh: no pair in $dir" >&2; exit 1; }
  dir=$(cd "$dir" && pwd)
  setup_run_as "$(stat -c %U "$dir")"
}

next_port=55430
# free_port VAR: the next free port from 55430 into VAR.
free_port() {
  while ! port_free "$next_port"; do next_port=$((next_port + 1)); done
  printf -v "$1" '%s' "$next_port"
  next_port=$((next_port + 1))
}

# Starts a keeper (or the monitor's) in a process group of its own, its output in DIR/NAME.log,
# its process id, which is the group's, in DIR/NAME.pid (as_user execs: no process between).
run_keeper() {
  local name=$1
  set -m
  as_user pg_autoctl run --pgdata "$dir/$name" >>"$dir/$name.log" 2>&1 </dev/null &
  echo $! >"$dir/$name.pid"
  set +m
}

node_port() {
  case "$1" in
    node1) echo "$HA_NODE1_PORT" ;;
    node2) echo "$HA_NODE2_PORT" ;;
    *) echo "ha.sh: no node $1" >&2; exit 2 ;;
  esac
}

load_env() {
  # shellcheck disable=SC1091
  . "$dir/env"
}

# The nodes' reported states in node order, as the monitor has them.
states() {
  as_user psql -X -At -h 127.0.0.1 -p "$HA_MONITOR_PORT" -U autoctl_node -d pg_auto_failover -c \
    "select string_agg(reportedstate::text, ' ' order by nodename) from pgautofailover.node" \
    2>/dev/null
}
states_goal() {
  as_user psql -X -At -h 127.0.0.1 -p "$HA_MONITOR_PORT" -U autoctl_node -d pg_auto_failover -c \
    "select string_agg(goalstate::text, ' ' order by nodename) from pgautofailover.node" \
    2>/dev/null
}
# The words of $1 in order, joined by a space.
sorted() { tr ' ' '\n' <<<"$1" | sort | paste -sd ' '; }
wait_states() {
  local want i
  want=$(sorted "$1")
  for ((i = 0; i < 600; i++)); do
    if [[ "$(sorted "$(states)")" == "$want" && "$(sorted "$(states_goal)")" == "$want" ]]; then
      return 0
    fi
    sleep 0.1
  done
  echo "ha.sh: the nodes did not reach \"$want\" within 60 s; they are \"$(states)\"" >&2
  return 1
}

start() {
  local user nfpa=${1:-$root/build/nfpa}
  [[ -x "$nfpa" ]] || { echo "ha.sh: no tool $nfpa" >&2; exit 1; }
  command -v pg_autoctl >/dev/null && [[ -x "$bindir/pg_ctl" ]] ||
    { echo "ha.sh: pg_autoctl or PostgreSQL 15 missing: scripts/bootstrap.sh --ha" >&2; exit 1; }
  user=$(server_user)
  setup_run_as "$user"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [[ -n "$(ls -A "$dir")" ]]; then
    echo "ha.sh: $dir is not empty" >&2
    exit 1
  fi
  trap 'echo "ha.sh: start failed; logs:" >&2; tail -n 15 "$dir"/*.log >&2 || true; stop' ERR
  if [[ $(id -u) -eq 0 ]]; then
    chown "$user" "$dir"
    local p=$dir
    while [[ "$p" != / ]]; do
      p=$(dirname "$p")
      if ! as_user test -x "$p"; then chmod o+x "$p"; fi
    done
  fi
  chmod 700 "$dir"
  as_user mkdir -p "$dir/xdg/config" "$dir/xdg/data" "$dir/xdg/run"
  as_user chmod 700 "$dir/xdg/run"

  free_port HA_MONITOR_PORT
  free_port HA_NODE1_PORT
  free_port HA_NODE2_PORT

  # The monitor, checking the nodes every second and taking a node for lost after 3 s without
  # a report or an answer (pg_auto_failover's defaults take about 30 s).
  as_user pg_autoctl create monitor --pgdata "$dir/monitor" --pgport "$HA_MONITOR_PORT" \
    --hostname 127.0.0.1 --auth trust --no-ssl --pgctl "$bindir/pg_ctl" \
    >"$dir/monitor.log" 2>&1
  as_user pg_autoctl config set --pgdata "$dir/monitor" postgresql.listen_addresses 127.0.0.1 \
    >/dev/null
  cat >>"$dir/monitor/postgresql.conf" <<EOF

# The monitor of scripts/ha.sh: quick to notice a node lost.
listen_addresses = '127.0.0.1'
pgautofailover.health_check_period = 1000
pgautofailover.health_check_timeout = 1000
pgautofailover.health_check_max_retries = 1
pgautofailover.health_check_retry_delay = 500
pgautofailover.node_considered_unhealthy_timeout = 3000
pgautofailover.primary_demote_timeout = 3000
pgautofailover.startup_grace_period = 3000
EOF
  run_keeper monitor
  local uri="" i
  for ((i = 0; i < 300; i++)); do
    uri="postgres://autoctl_node@127.0.0.1:$HA_MONITOR_PORT/pg_auto_failover?sslmode=disable"
    as_user psql -X -At "$uri" -c 'select 1' >/dev/null 2>&1 && break
    uri=""
    sleep 0.2
  done
  [[ -n "$uri" ]] || { echo "ha.sh: the monitor did not start" >&2; false; }

  # The nodes, one after the other: the first becomes the primary, the second its standby.
  local node port
  for node in "${nodes[@]}"; do
    port=$(node_port "$node")
    as_user pg_autoctl create postgres --pgdata "$dir/$node" --pgport "$port" \
      --hostname 127.0.0.1 --listen 127.0.0.1 --name "$node" --monitor "$uri" --auth trust \
      --no-ssl --pgctl "$bindir/pg_ctl" --dbname terminal >"$dir/$node.log" 2>&1
    cat >>"$dir/$node/postgresql.conf" <<EOF

# A node of scripts/ha.sh: throwaway, small.
fsync = off
full_page_writes = off
shared_buffers = 16MB
max_connections = 100
EOF
    if [[ "$node" == node1 ]]; then
      run_keeper "$node"
      wait_states single
    fi
  done
  run_keeper node2
  wait_states "primary secondary"

  # The component's role, with a password, checked on every connection but the engine's own.
  local password
  password=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
  as_user psql -X -q -h 127.0.0.1 -p "$HA_NODE1_PORT" -d terminal -v ON_ERROR_STOP=1 \
    -c "create role nfpa login superuser password '$password'" \
    -c "alter database terminal owner to nfpa"
  for node in "${nodes[@]}"; do
    as_user sed -i '1i host all nfpa 127.0.0.1/32 scram-sha-256' "$dir/$node/pg_hba.conf"
    as_user "$bindir/pg_ctl" -D "$dir/$node" reload >/dev/null
  done

  # psqlODBC hands Server's host list to libpq as it is, but keeps no more than 9 characters of
  # Port ("5432,5432" fits, two ports of 5 digits do not): the ports go in pqopt, with the
  # read-write target.
  NFPA_CONNECTION="Provider=ODBC;Driver={PostgreSQL ANSI};Server=127.0.0.1,127.0.0.1;"
  NFPA_CONNECTION+="Database=terminal;UID=nfpa;PWD=$password;"
  NFPA_CONNECTION+="pqopt={port=$HA_NODE1_PORT,$HA_NODE2_PORT target_session_attrs=read-write};"
  "$nfpa" init --connection "$NFPA_CONNECTION" --demo >"$dir/init.log" 2>&1

  {
    echo "HA_MONITOR_PORT=$HA_MONITOR_PORT"
    echo "HA_NODE1_PORT=$HA_NODE1_PORT"
    echo "HA_NODE2_PORT=$HA_NODE2_PORT"
    echo "PGHOST=127.0.0.1"
    echo "PGUSER=nfpa"
    echo "PGPASSWORD=$password"
    echo "NFPA_CONNECTION='$NFPA_CONNECTION'"
  } >"$dir/env"
  chmod 644 "$dir/env"
  trap - ERR
  cat "$dir/env"
}

stop() {
  [[ -d "$dir" ]] || return 0
  dir=$(cd "$dir" && pwd)
  setup_run_as "$(stat -c %U "$dir")"
  local name pid pids=()
  # The keepers stop their servers; the monitor last.
  for name in "${nodes[@]}" monitor; do
    [[ -f "$dir/$name.pid" ]] || continue
    pid=$(cat "$dir/$name.pid")
    if kill -0 "$pid" 2>/dev/null; then
      as_user pg_autoctl stop --pgdata "$dir/$name" >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
      pids+=("$pid")
    fi
  done
  local i
  for pid in "${pids[@]}"; do
    for ((i = 0; i < 100 && $(kill -0 "$pid" 2>/dev/null && echo 1 || echo 0); i++)); do
      sleep 0.1
    done
    kill -9 -- "-$pid" 2>/dev/null || true
  done
  # A postmaster left without its keeper (a node killed and not run again).
  for name in "${nodes[@]}" monitor; do
    if [[ -f "$dir/$name/postmaster.pid" ]]; then
      as_user "$bindir/pg_ctl" -D "$dir/$name" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$dir"
}

# kill DIR NODE: the keeper's process group (the keeper and its services) and the postmaster.
kill_node() {
  local node=$1 pid postmaster=""
  [[ -f "$dir/$node/postmaster.pid" ]] && postmaster=$(head -n 1 "$dir/$node/postmaster.pid")
  pid=$(cat "$dir/$node.pid")
  kill -9 -- "-$pid" 2>/dev/null || true
  [[ -z "$postmaster" ]] || kill -9 "$postmaster" 2>/dev/null || true
}

case "$action" in
  start) (($# <= 3)) || usage; start "${3:-}" ;;
  stop) stop ;;
  state) adopt; as_user pg_autoctl show state --pgdata "$dir/monitor" ;;
  primary)
    adopt; load_env
    as_user psql -X -At -h 127.0.0.1 -p "$HA_MONITOR_PORT" -U autoctl_node -d pg_auto_failover \
      -c "select nodename from pgautofailover.node
          where reportedstate in ('primary', 'wait_primary', 'single')"
    ;;
  switchover) adopt; as_user pg_autoctl perform switchover --pgdata "$dir/monitor" ;;
  kill) (($# == 3)) || usage; adopt; kill_node "$3" ;;
  run) (($# == 3)) || usage; adopt; load_env; node_port "$3" >/dev/null; run_keeper "$3" ;;
  wait) (($# == 3)) || usage; adopt; load_env; wait_states "$3" ;;
  *) usage ;;
esac
