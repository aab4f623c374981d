#!/usr/bin/env bash
# What HTTP adds to a call: the service (nfpa serve on a database file) under wrk, against the
# same calls made in-process by as many threads (nfpa_callrate), for a reading call
# (gConsulta_Lista_Emb_Dest_PA) and a registration (gGrava_NF_PA sending a stored declaration
# of three invoices again: an update, which adds no row, so that every call does the same work),
# at 1, 8 and 64 connections. Prints requests per second, median and 99th-percentile latency
# and errors for each, then the two goals: the service adds at most 0.1 ms to the median call,
# and serves at least half the in-process rate of the reading call.
#   scripts/serve_bench.sh [--quick]
# --quick runs each measurement 3 seconds instead of 10. Errors are the calls the service
# answered with another status than 200 or another result than 0, read from its /metrics.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
for arg in "$@"; do
  case "$arg" in
    --quick) seconds=3 ;;
    *)
      echo "serve_bench: unknown option $arg (usage: serve_bench.sh [--quick])" >&2
      exit 2
      ;;
  esac
done

scripts/bootstrap.sh --bench
jobs=${NFPA_JOBS:-$(nproc)}
# The configuration of scripts/test.sh's normal pass, so that both share build/.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFPA_BUILD_TESTS=ON -DNFPA_BUILD_BENCH=ON \
  -DNFPA_SANITIZE=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$jobs" --target nfpa nfpa_callrate >/dev/null

work=$(mktemp -d)
service=""
cleanup() {
  [[ -n "$service" ]] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

db="$work/terminal.db"
build/nfpa init --db "$db" --demo >/dev/null
A=(--db "$db" --user 7 --decimal-separator ,)
echo '{"invntBase_dados": "SQLSERVER", "invntUsuario_internet_id": 7,
       "INvntSolicit_Embarque_Container_ID": 1}' >"$work/reading.json"
build/nfpa call gGrava_NF_PA "${A[@]}" <tools/nfpa/examples/declaration.json >"$work/first.json" || true
build/nfpa call gGrava_NF_PA "${A[@]}" <"$work/first.json" >"$work/stored.json"
# The stored declaration's params without the connection, which is the service's own.
python3 - "$work/stored.json" "$work/update.json" <<'PY'
import json, sys
params = json.load(open(sys.argv[1]))["params"]
params.pop("invntConecta_db")
params["invntBase_dados"] = "SQLSERVER"
json.dump(params, open(sys.argv[2], "w"))
PY
cat >"$work/post.lua" <<'LUA'
local f = assert(io.open(os.getenv("NFPA_BODY"), "r"))
wrk.method = "POST"
wrk.body = f:read("*a")
wrk.headers["Content-Type"] = "application/json"
f:close()
LUA

build/nfpa serve --db "$db" --listen 127.0.0.1:0 --workers 64 --connections 128 \
  --decimal-separator , >"$work/serve.out" 2>/dev/null &
service=$!
for _ in $(seq 100); do
  [[ -s "$work/serve.out" ]] && break
  sleep 0.1
done
url=$(sed -n '1s/^nfpa serve: listening on //p' "$work/serve.out")
[[ -n "$url" ]] || { echo "serve_bench: the service did not start" >&2; exit 1; }

: >"$work/figures"
for call in "reading|gConsulta_Lista_Emb_Dest_PA|reading.json" \
  "registration|gGrava_NF_PA|update.json"; do
  IFS='|' read -r label method body <<<"$call"
  for connections in 1 8 64; do
    threads=$((connections < 2 ? 1 : 2))
    NFPA_BODY="$work/$body" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
      -s "$work/post.lua" "$url/v1/methods/$method" >"$work/wrk.txt"
    inprocess=$(build/nfpa_callrate "$method" "$work/$body" \
      "Provider=SQLite;Data Source=$db" "$connections" "$seconds")
    python3 - "$label" "$connections" "$work/wrk.txt" "$inprocess" >>"$work/figures" <<'PY'
import json, re, sys
label, connections, wrk, inprocess = sys.argv[1], int(sys.argv[2]), open(sys.argv[3]).read(), json.loads(sys.argv[4])
def ms(text):
    value, unit = re.match(r"([\d.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]
rate = float(re.search(r"Requests/sec:\s+([\d.]+)", wrk).group(1))
median = ms(re.search(r"\s50%\s+(\S+)", wrk).group(1))
p99 = ms(re.search(r"\s99%\s+(\S+)", wrk).group(1))
socket = re.search(r"Socket errors: (.*)", wrk)
print(json.dumps({"call": label, "connections": connections, "http_rate": rate,
                  "http_median_ms": median, "http_p99_ms": p99,
                  "socket_errors": socket.group(1) if socket else "",
                  "inprocess_rate": inprocess["rate"], "inprocess_median_ms": inprocess["median_ms"],
                  "inprocess_p99_ms": inprocess["p99_ms"], "inprocess_failed": inprocess["failed"]}))
PY
  done
done
curl -s "$url/metrics" >"$work/metrics.txt"

python3 - "$work/figures" "$work/metrics.txt" <<'PY'
import json, re, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
metrics = open(sys.argv[2]).read()
failed = sum(float(v) for labels, v in re.findall(r'^nfpa_calls_total\{([^}]*)\} (\S+)$', metrics, re.M)
             if 'result="0"' not in labels or 'status="200"' not in labels)
print(f"{'call':<13}{'conns':>5} | {'HTTP req/s':>10} {'median':>8} {'p99':>8} | "
      f"{'in-process/s':>12} {'median':>8} {'p99':>8} | {'rate':>5} {'added':>8}")
for r in rows:
    added = r["http_median_ms"] - r["inprocess_median_ms"]
    print(f"{r['call']:<13}{r['connections']:>5} | {r['http_rate']:>10.0f} {r['http_median_ms']:>6.3f}ms "
          f"{r['http_p99_ms']:>6.2f}ms | {r['inprocess_rate']:>12.0f} {r['inprocess_median_ms']:>6.3f}ms "
          f"{r['inprocess_p99_ms']:>6.2f}ms | {r['http_rate'] / r['inprocess_rate']:>5.2f} {added:>+6.3f}ms")
print(f"errors: {failed:.0f} calls answered other than 200 with result 0 (service metrics); "
      f"socket errors: {[r['socket_errors'] for r in rows if r['socket_errors']] or 'none'}; "
      f"in-process failures: {sum(r['inprocess_failed'] for r in rows)}")
reading = [r for r in rows if r["call"] == "reading"]
worst_added = max(r["http_median_ms"] - r["inprocess_median_ms"] for r in rows if r["connections"] == 1)
print(f"goal: at most 0.1 ms added to the median call (1 connection): {worst_added:+.3f} ms")
print("goal: at least half the in-process rate of the reading call: " +
      ", ".join(f"{r['connections']} conns {r['http_rate'] / r['inprocess_rate']:.2f}" for r in reading))
PY
