#!/usr/bin/env bash
# Failover of the database under load: the high-availability pair of scripts/ha.sh, two copies
# of `nfpa serve` on it behind HAProxy (checked on /readyz), and 16 clients registering
# declarations over /v2 with Idempotency-Keys through three rounds: the primary lost, a
# switchover, the standby lost (failover_clients.py says what is checked and prints the
# figures). Skipped (77) where pg_auto_failover or HAProxy is missing
# (scripts/bootstrap.sh --ha installs them).
#   failover.sh NFPA SCRATCH
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in pg_autoctl haproxy psql python3 curl; do
  if ! command -v "$tool" >/dev/null; then
    echo "failover: $tool missing (scripts/bootstrap.sh --ha); skipped"
    exit 77
  fi
done

# The pair's servers are named in full below; the PG* variables of the suite's own server
# (scripts/test.sh exports them) must not stand in for any part left out.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGPASSWORD PGDATABASE PGDATA PGSERVICE PGOPTIONS
rm -rf "$scratch"
mkdir -p "$scratch"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  bash "$root/scripts/ha.sh" stop "$scratch/ha" >/dev/null 2>&1 || true
}
trap cleanup EXIT

timeout 120 bash "$root/scripts/ha.sh" start "$scratch/ha" "$nfpa" >/dev/null
set -a
# shellcheck disable=SC1091
. "$scratch/ha/env"
set +a
HA_PSQL="host=127.0.0.1,127.0.0.1 port=$HA_NODE1_PORT,$HA_NODE2_PORT dbname=terminal"
HA_PSQL+=" user=nfpa target_session_attrs=read-write"
export HA_PSQL

# Two copies of the service on the pair.
ports=()
for copy in a b; do
  "$nfpa" serve --connection "$NFPA_CONNECTION" --decimal-separator , --workers 4 \
    --listen 127.0.0.1:0 >"$scratch/serve-$copy.log" 2>&1 &
  pids+=($!)
  for ((i = 0; i < 100; i++)); do
    port=$(sed -n '1s/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$scratch/serve-$copy.log")
    [[ -n "$port" ]] && break
    sleep 0.1
  done
  [[ -n "$port" ]] || { echo "failover: nfpa serve did not start"; cat "$scratch/serve-$copy.log"; exit 1; }
  ports+=("$port")
done

# HAProxy in front of them: a copy whose /readyz does not answer 200 takes no requests.
proxy_port=58080
while (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null; do proxy_port=$((proxy_port + 1)); done
cat >"$scratch/haproxy.cfg" <<EOF
global
  maxconn 256
defaults
  mode http
  timeout connect 1s
  timeout client 30s
  timeout server 30s
  retries 2
  option redispatch
frontend nfpa
  bind 127.0.0.1:$proxy_port
  default_backend copies
backend copies
  balance roundrobin
  option httpchk GET /readyz
  http-check expect status 200
  server a 127.0.0.1:${ports[0]} check inter 500 fall 2 rise 1
  server b 127.0.0.1:${ports[1]} check inter 500 fall 2 rise 1
EOF
haproxy -db -f "$scratch/haproxy.cfg" >"$scratch/haproxy.log" 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do
  [[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$proxy_port/readyz")" == 200 ]] &&
    break
  sleep 0.1
done

# Within its own bound, below ctest's, so that the cleanup above always runs.
timeout 180 python3 "$here/failover_clients.py" "http://127.0.0.1:$proxy_port" "http://127.0.0.1:${ports[0]}" \
  "$root/scripts/ha.sh" "$scratch/ha" "$root/tools/nfpa/examples/declaration_v2.json"
