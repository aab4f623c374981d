#!/usr/bin/env bash
# What HTTP adds to a call: the service (nfpa serve on a database file) under wrk, against the
# same calls made in-process by as many threads (nfpa_callrate), for a reading call
# (gConsulta_Lista_Emb_Dest_PA) and a registration (gGrava_NF_PA sending a stored declaration
# of three invoices again: an update, which adds no row, so that every call does the same work),
# at 1, 8 and 64 connections. Prints requests per second, median and 99th-percentile latency
# and errors for each, then the two goals: the service adds at most 0.1 ms to the median call,
# and serves at least half the in-process rate of the reading call.
#   scripts/serve_bench.sh [--quick] [--low-latency] [--on-disk]
# Each figure is measured in rounds that take turns, HTTP then in-process, so that both sides
# see the same moments of a shared machine (a registration waits on the disk, whose speed moves
# from second to second); a figure is the median of its rounds, and "added" is the median of
# the rounds' differences, with the smallest and largest beside it. --quick runs 3 rounds of a
# second instead of 5 of two. Errors are the calls the service answered with another status
# than 200 or another result than 0, read from its /metrics.
#
# The database file is made on /dev/shm, memory the system presents as files, when there is one:
# both sides do the same database work, and a disk's latency, which moves by a tenth of a
# millisecond from second to second on a shared machine, would only blur what the service adds
# to it. --on-disk makes it in the temporary folder instead, as a deployment keeps it.
#
# The first line measured is an empty request (GET /healthz) at one connection: the round trip
# of this machine's network stack and of the HTTP library, which every call pays. On a virtual
# machine whose idle processors halt, waking one to take a packet costs tens of microseconds,
# twice per round trip. --low-latency holds /dev/cpu_dma_latency at 0 for the run, which keeps
# idle processors polling instead (as the latency-performance profile of tuned does on a host
# tuned for latency); it needs the right to write that device.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5 seconds=2 lowLatency=0 onDisk=0
for arg in "$@"; do
  case "$arg" in
    --quick) rounds=3 seconds=1 ;;
    --low-latency) lowLatency=1 ;;
    --on-disk) onDisk=1 ;;
    *)
      echo "serve_bench: unknown option $arg" \
        "(usage: serve_bench.sh [--quick] [--low-latency] [--on-disk])" >&2
      exit 2
      ;;
  esac
done
if ((lowLatency)) && [[ ! -w /dev/cpu_dma_latency ]]; then
  echo "serve_bench: --low-latency needs the right to write /dev/cpu_dma_latency" >&2
  exit 2
fi

scripts/bootstrap.sh --bench
jobs=${NFPA_JOBS:-$(nproc)}
# The configuration of scripts/test.sh's normal pass, so that both share build/.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFPA_BUILD_TESTS=ON -DNFPA_BUILD_BENCH=ON \
  -DNFPA_SANITIZE=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$jobs" --target nfpa nfpa_callrate >/dev/null

work=$(mktemp -d)
if ((onDisk)) || [[ ! -d /dev/shm ]]; then
  data=$(mktemp -d)
else
  data=$(mktemp -d -p /dev/shm)
fi
service="" holder=""
cleanup() {
  [[ -n "$service" ]] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  [[ -n "$holder" ]] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  rm -rf "$work" "$data"
}
trap cleanup EXIT
if ((lowLatency)); then
  # The request holds while the device stays open: a 32-bit 0, microseconds of wake-up latency.
  python3 -c 'import struct, sys, time
with open("/dev/cpu_dma_latency", "wb", buffering=0) as f:
    f.write(struct.pack("i", 0))
    while True: time.sleep(3600)' &
  holder=$!
fi

db="$data/terminal.db"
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

: >"$work/rounds"
# wrk's figures of one run as JSON: rate, median and 99th percentile in ms, socket errors.
wrkFigures() {
  python3 - "$1" <<'PY'
import json, re, sys
wrk = open(sys.argv[1]).read()
def ms(text):
    value, unit = re.match(r"([\d.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]
socket = re.search(r"Socket errors: (.*)", wrk)
print(json.dumps({"rate": float(re.search(r"Requests/sec:\s+([\d.]+)", wrk).group(1)),
                  "median_ms": ms(re.search(r"\s50%\s+(\S+)", wrk).group(1)),
                  "p99_ms": ms(re.search(r"\s99%\s+(\S+)", wrk).group(1)),
                  "socket_errors": socket.group(1) if socket else ""}))
PY
}
for round in $(seq "$rounds"); do
  wrk -t1 -c1 -d"${seconds}s" --latency "$url/healthz" >"$work/wrk.txt"
  echo "{\"call\": \"empty request\", \"connections\": 1, \"http\": $(wrkFigures "$work/wrk.txt")}" \
    >>"$work/rounds"
  for call in "reading|gConsulta_Lista_Emb_Dest_PA|reading.json" \
    "registration|gGrava_NF_PA|update.json"; do
    IFS='|' read -r label method body <<<"$call"
    for connections in 1 8 64; do
      threads=$((connections < 2 ? 1 : 2))
      NFPA_BODY="$work/$body" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
        -s "$work/post.lua" "$url/v1/methods/$method" >"$work/wrk.txt"
      inprocess=$(build/nfpa_callrate "$method" "$work/$body" \
        "Provider=SQLite;Data Source=$db" "$connections" "$seconds")
      echo "{\"call\": \"$label\", \"connections\": $connections," \
        "\"http\": $(wrkFigures "$work/wrk.txt"), \"inprocess\": $inprocess}" >>"$work/rounds"
    done
  done
done
curl -s "$url/metrics" >"$work/metrics.txt"

python3 - "$work/rounds" "$work/metrics.txt" "$lowLatency" "$db" <<'PY'
import json, re, statistics, sys
rounds = [json.loads(l) for l in open(sys.argv[1])]
metrics = open(sys.argv[2]).read()
# A call refused (status other than 200, a method's error included) or answered result 10. A
# route's pattern holds braces: a label set is read up to the last one.
failed = sum(float(v) for labels, v in re.findall(r'^nfpa_http_requests_total\{(.*)\} (\S+)$', metrics, re.M)
             if 'route="/v1/methods/{method}"' in labels and 'status="200"' not in labels) + \
         sum(float(v) for v in re.findall(r'^nfpa_calls_total\{[^}]*result="10"[^}]*\} (\S+)$', metrics, re.M))
rows = {}
for r in rounds:
    rows.setdefault((r["call"], r["connections"]), []).append(r)
med = statistics.median
print(f"{len(rounds) // len(rows)} rounds; each figure the median of its rounds; database {sys.argv[4]}"
      + ("; idle processors kept polling (--low-latency)" if sys.argv[3] == "1" else ""))
print(f"{'call':<14}{'conns':>5} | {'HTTP req/s':>10} {'median':>8} {'p99':>8} | "
      f"{'in-process/s':>12} {'median':>8} {'p99':>8} | {'rate':>5} {'added (min..max)':>24}")
summary = {}
for (call, connections), rs in rows.items():
    http = med(r["http"]["rate"] for r in rs)
    hm, hp = med(r["http"]["median_ms"] for r in rs), med(r["http"]["p99_ms"] for r in rs)
    if "inprocess" not in rs[0]:
        print(f"{call:<14}{connections:>5} | {http:>10.0f} {hm:>6.3f}ms {hp:>6.2f}ms |")
        continue
    ip = med(r["inprocess"]["rate"] for r in rs)
    im, iq = med(r["inprocess"]["median_ms"] for r in rs), med(r["inprocess"]["p99_ms"] for r in rs)
    added = [r["http"]["median_ms"] - r["inprocess"]["median_ms"] for r in rs]
    ratio = med(r["http"]["rate"] / r["inprocess"]["rate"] for r in rs)
    summary[(call, connections)] = (med(added), min(added), max(added), ratio)
    print(f"{call:<14}{connections:>5} | {http:>10.0f} {hm:>6.3f}ms {hp:>6.2f}ms | {ip:>12.0f} "
          f"{im:>6.3f}ms {iq:>6.2f}ms | {ratio:>5.2f} {med(added):>+7.3f}ms "
          f"({min(added):+.3f}..{max(added):+.3f})")
socket = [r["http"]["socket_errors"] for r in rounds if r["http"]["socket_errors"]]
print(f"errors: {failed:.0f} calls answered other than 200 with result 0 (service metrics); "
      f"socket errors: {socket or 'none'}; "
      f"in-process failures: {sum(r['inprocess']['failed'] for r in rounds if 'inprocess' in r)}")
print("goal: at most 0.1 ms added to the median call (1 connection): " +
      ", ".join(f"{call} {summary[(call, 1)][0]:+.3f} ms" for call in ("reading", "registration")))
print("goal: at least half the in-process rate of the reading call: " +
      ", ".join(f"{c} conns {summary[('reading', c)][3]:.2f}" for c in (1, 8, 64)))
PY
