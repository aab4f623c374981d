#!/usr/bin/env bash
# What the component costs beside the same database work done directly, as figures to read:
# builds build/ with the benchmarks and prints, for the reading call, the registration of 10
# invoices and the registration at 100, 1,000 and 10,000 invoice rows, component / baseline
#   - in wall-clock time: the median of repetitions run in random order (Google Benchmark's
#     random interleaving), with each side's coefficient of variation between repetitions and
#     the noise of the ratio that follows from them (the two cvs added in quadrature);
#   - in instructions per call, counted by callgrind over the measured calls alone
#     (nfpa_bench --calls; bench/cases.h says how);
# then the cost per row at 10,000 rows against the cost at 100, and registrations per second
# of 8 threads, and of 4 processes of 2 threads, on one database file (nfpa_load).
#   scripts/bench.sh [--quick]
#   scripts/bench.sh --history [SIZES] [--server]
#   scripts/bench.sh --writers
# --quick runs fewer repetitions and fewer registrations under load.
# --history prints instead what each of the ten methods' main path costs on a database holding a
# terminal's history (bench/history_bench.cpp) of each size of SIZES (declarations, comma-
# separated; 0,10000,100000,1000000 by default): instructions per call under callgrind and wall
# time (the median of repetitions), each beside its cost on the fresh database (size 0).
# Each size's database is built once, natively (nfpa init --history N: a million declarations
# take about half a minute), and every case opens it (NFPA_BENCH_HISTORY). With --server, the
# databases are built on a throwaway PostgreSQL server (scripts/postgres.sh) instead: the server
# does the work, which callgrind does not see, so wall time is measured, and the shared buffers
# each call reads there (below) stand for the instruction counts.
# --writers prints instead registrations per second on a throwaway PostgreSQL server
# (scripts/postgres.sh): 1 and 8 threads, each thread on a booking of its own (nfpa_load
# --bookings), and 8 threads all on the demo's booking 1, in 3 rounds of alternating runs, each on
# a fresh demo database; the median of each and 8 threads' rate against one thread's.
# The bounds printed beside the figures are the project's goals; the script reports, it does
# not fail on them.
# On a machine shared with other work, wall-clock figures move from run to run (the cv says by
# how much); instruction counts do not.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0 history= server=0 writers=0
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --writers) writers=1 ;;
    --server) server=1 ;;
    --history)
      history=0,10000,100000,1000000
      if (($# > 1)) && [[ "$2" =~ ^[0-9]+(,[0-9]+)*$ ]]; then
        history=$2
        shift
      fi
      ;;
    *)
      echo "bench: unknown option $1 (usage: bench.sh [--quick] | bench.sh --history [SIZES] [--server] | bench.sh --writers)" >&2
      exit 2
      ;;
  esac
  shift
done
repetitions=7 perThread=200
((quick)) && repetitions=3 perThread=50

scripts/bootstrap.sh --bench
jobs=${NFPA_JOBS:-$(nproc)}
# The configuration of scripts/test.sh's normal pass, so that both share build/.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFPA_BUILD_TESTS=ON -DNFPA_BUILD_BENCH=ON \
  -DNFPA_SANITIZE=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$jobs" --target nfpa_bench nfpa_load nfpa >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A throwaway PostgreSQL server for the run, stopped when it ends; `source` is the connection
# string of its databases, to which the database's name is added.
throwaway_server() {
  scripts/postgres.sh start "$work/pg" >/dev/null
  trap 'scripts/postgres.sh stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  set -a
  # shellcheck disable=SC1091
  . "$work/pg/env"
  set +a
  source="Provider=ODBC;Driver={PostgreSQL ANSI};Server=$PGHOST;Port=$PGPORT;UID=$PGUSER;"
  source+="PWD=$PGPASSWORD;Database="
}

if ((writers)); then
  throwaway_server
  echo "== registrations per second on PostgreSQL (3 invoices each; 3 rounds, the median)"
  cases=("1 thread|--bookings 1 200" "8 threads, own bookings|--bookings 8 200"
    "8 threads, one booking|8 100")
  n=0
  for round in 1 2 3; do
    for c in "${cases[@]}"; do
      n=$((n + 1))
      createdb "nfpa_writers_$n"
      build/nfpa init --connection "${source}nfpa_writers_$n;" --demo >/dev/null
      # shellcheck disable=SC2086
      rate=$(build/nfpa_load ${c#*|} "${source}nfpa_writers_$n;" |
        sed -n 's/.* \([0-9.]*\) registrations\/s.*/\1/p')
      echo "${c%%|*}|$rate" >>"$work/writers"
      dropdb "nfpa_writers_$n"
    done
  done
  python3 - "$work/writers" <<'EOF'
import statistics, sys
rates = {}
for line in open(sys.argv[1]):
    label, rate = line.strip().split("|")
    rates.setdefault(label, []).append(float(rate))
one = statistics.median(rates["1 thread"])
print(f"{'case':<28}{'registrations/s (runs)':<30}{'against 1 thread':<18}goal")
for label, runs in rates.items():
    median = statistics.median(runs)
    goal = ""
    if label == "8 threads, own bookings":
        goal = ">= 2.00 (" + ("met" if median / one >= 2 else "not met") + ")"
    shown = f"{median:.1f} (" + ", ".join(f"{r:.0f}" for r in runs) + ")"
    print(f"{label:<28}{shown:<30}{median / one:<18.2f}{goal}")
EOF
  exit 0
fi

if [[ -n "$history" ]]; then
  [[ ",$history," == *,0,* ]] || history=0,$history
  IFS=, read -r -a sizes <<<"$history"
  methods=(gConsulta_Endereco_Pessoa_Emb gConsulta_Lista_Emb_Dest_PA gConsulta_NF_PA
    gGrava_Item_NF_PA gGrava_Item_NF_Veic_PA gGrava_NF_PA gConsulta_NF_PA_EDI gGrava_NF_PA_EDI
    gExclui_NF_PA gExclui_NF_Todas_PA)
  content() { ((${1} > 0)) && echo "--history $1" || echo --demo; }
  if ((server)); then
    throwaway_server
    for size in "${sizes[@]}"; do
      createdb "nfpa_history_$size"
      # shellcheck disable=SC2046
      build/nfpa init --connection "${source}nfpa_history_$size;" $(content "$size") >/dev/null
      psql -X -q -d "nfpa_history_$size" -c 'VACUUM ANALYZE' >/dev/null
      echo "   size $size built on PostgreSQL"
    done
    export NFPA_BENCH_HISTORY="${source}nfpa_history_{history};"
  else
    for size in "${sizes[@]}"; do
      # shellcheck disable=SC2046
      build/nfpa init --db "$work/history_$size.db" $(content "$size") >/dev/null
      echo "   size $size built"
    done
    export NFPA_BENCH_HISTORY="Provider=SQLite;Data Source=$work/history_{history}.db"
  fi
  ((server)) || echo "== instructions under callgrind, 2 calls to warm up and 10 counted per case"
  ((server)) || for size in "${sizes[@]}"; do
    for method in "${methods[@]}"; do
      out="$work/callgrind.$method.$size"
      valgrind --tool=callgrind --instr-atstart=no --toggle-collect=nfpa_bench_measured_call \
        --callgrind-out-file="$out" build/bench/nfpa_bench --calls "History/$method/$size" 2 10 \
        >/dev/null 2>"$work/valgrind.log" || {
        cat "$work/valgrind.log" >&2
        exit 1
      }
      echo "$method $size $(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out")" >>"$work/instructions"
    done
    echo "   size $size counted"
  done
  # On the server, the shared buffers each call reads (hit or read), from the plans auto_explain
  # logs for the call's statements, whose functions' statements count in them: what the server
  # does for the call, counted as callgrind counts instructions on the embedded engine. Custom
  # plans the first five runs; the last three calls of eight are counted.
  if ((server)); then
    echo "== shared buffers per call on PostgreSQL (auto_explain), the last 3 calls of 8"
    explained="-c session_preload_libraries=auto_explain -c auto_explain.log_min_duration=0"
    explained+=" -c auto_explain.log_analyze=on -c auto_explain.log_buffers=on"
    explained+=" -c auto_explain.log_timing=off -c log_statement=all"
    for size in "${sizes[@]}"; do
      for method in "${methods[@]}"; do
        start=$(wc -l <"$work/pg/server.log")
        PGOPTIONS="$explained" NFPA_BENCH_MARK=1 build/bench/nfpa_bench --calls "History/$method/$size" 4 3 >/dev/null
        python3 - "$work/pg/server.log" "$start" "$method" "$size" >>"$work/buffers" <<'EOF'
import re
import sys

log, start, method, size = sys.argv[1:]
calls, total, inside, root = [], 0, False, False
for line in open(log, errors="replace").read().splitlines()[int(start):]:
    if "statement: SELECT 'nfpa_bench: call begins'" in line:
        inside, total, root = True, 0, False
    elif "statement: SELECT 'nfpa_bench: call ends'" in line:
        calls.append(total)
        inside = False
    elif inside and "duration:" in line and "plan:" in line:
        root = True  # the next Buffers line is the plan's root node's, which holds the rest
    elif inside and root and "Buffers: shared" in line:
        total += sum(int(n) for n in re.findall(r"(?:hit|read)=(\d+)", line))
        root = False
print(method, size, sum(calls[-3:]) * 10 // 3)
EOF
      done
    done
  fi
  # Each call's prepare replays the demo's walk up to it, untimed: few repetitions, short ones,
  # in random order so that a slower minute of a shared machine falls on every size alike.
  reps=3
  ((server)) && reps=5
  echo "== wall clock: $reps repetitions in random order"
  touch "$work/instructions"
  build/bench/nfpa_bench --benchmark_filter="^History/[A-Za-z_]+/(${history//,/|})\$" \
    --benchmark_repetitions="$reps" --benchmark_min_time=0.05 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=json \
    --benchmark_out="$work/wall.json" --benchmark_out_format=json >/dev/null
  touch "$work/buffers"
  python3 - "$work/instructions" "$work/wall.json" "$server" "${methods[*]}" "$work/buffers" "${sizes[@]}" <<'EOF'
import json
import math
import sys

instr_file, wall_file, server, methods, buffers_file, *sizes = sys.argv[1:]
methods = methods.split()
instr = {}  # (method, size) -> instructions per call
for line in open(instr_file):
    method, size, total = line.split()
    instr[(method, size)] = int(total) / 10
buffers = {}  # (method, size) -> shared buffers per call on the server
for line in open(buffers_file):
    method, size, total = line.split()
    buffers[(method, size)] = int(total) / 10
wall = {}  # (method, size) -> median wall time per call, microseconds
cv = {}  # (method, size) -> coefficient of variation between repetitions
for b in json.load(open(wall_file))["benchmarks"]:
    if b.get("run_type") != "aggregate":
        continue
    _, method, size = b["run_name"].split("/")[:3]
    if b["aggregate_name"] == "median":
        scale = {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        wall[(method, size)] = b["real_time"] * scale
    elif b["aggregate_name"] == "cv":
        cv[(method, size)] = b["real_time"]
larger = sizes[1:]


def table(title, values, width, cell):
    print()
    print(title)
    print(f"{'method':<32}{'fresh':>12}" + "".join(f"{s:>{width}}" for s in larger))
    for m in methods:
        base = values.get((m, "0"))
        if not base:
            continue
        cells = "".join(cell(m, s, base, values.get((m, s))).rjust(width) for s in larger)
        print(f"{m:<32}{base:>12,.0f}{cells}")


def instr_cell(m, s, base, v):
    if v is None:
        return "-"
    mark = "!" if v / base > 1.10 else " "
    return f"{v:,.0f} {v / base:5.3f}{mark} "


def wall_cell(m, s, base, v):
    if v is None:
        return "-"
    ratio = v / base
    noise = ratio * math.hypot(cv.get((m, s), 0), cv.get((m, "0"), 0))
    mark = "~" if abs(ratio - 1) <= noise else " "
    return f"{v:,.0f} {ratio:4.2f}±{noise:4.2f}{mark} "


if instr:
    table("instructions per call, each size beside its ratio to the fresh database (goal <= 1.10; "
          "'!' beyond it)", instr, 22, instr_cell)
if buffers:
    table("shared buffers per call on PostgreSQL, each size beside its ratio to the fresh database",
          buffers, 22, lambda m, s, base, v: "-" if v is None else f"{v:,.0f} {v / base:5.2f} ")
engine = "PostgreSQL" if server == "1" else "the embedded engine"
table(f"wall time per call in microseconds on {engine} (median of the repetitions), the ratio "
      "and its noise (the two sizes' cv in quadrature; '~': within it)", wall, 28, wall_cell)
EOF
  exit 0
fi


# The pairs of cases compared, and how many calls callgrind counts after how many to warm up:
# enough for the small ones to average out, one for the largest.
#   label  component-case  baseline-case  warm-up  calls
cases=(
  "reading call|ComponentPairList|DirectPairList|10|50"
  "registration 10|ComponentRegistration/10|DirectRegistration/10|3|10"
  "registration 100|ComponentRegistration/100|DirectRegistration/100|2|4"
  "registration 1000|ComponentRegistration/1000|DirectRegistration/1000|1|2"
  "registration 10000|ComponentRegistration/10000|DirectRegistration/10000|1|1"
)

echo "== wall clock: $repetitions repetitions in random order"
build/bench/nfpa_bench \
  --benchmark_filter='^(Component|Direct)(PairList|Registration/(10|100|1000|10000))/' \
  --benchmark_enable_random_interleaving=true --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_format=json \
  --benchmark_out="$work/wall.json" --benchmark_out_format=json >/dev/null

echo "== instructions under callgrind"
for c in "${cases[@]}"; do
  IFS='|' read -r label component baseline warmUp calls <<<"$c"
  for name in "$component" "$baseline"; do
    out="$work/callgrind.$(tr '/' '_' <<<"$name")"
    valgrind --tool=callgrind --instr-atstart=no --toggle-collect=nfpa_bench_measured_call \
      --callgrind-out-file="$out" build/bench/nfpa_bench --calls "$name" "$warmUp" "$calls" \
      >/dev/null 2>"$work/valgrind.log" || {
      cat "$work/valgrind.log" >&2
      exit 1
    }
    echo "$name $calls $(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out")" >>"$work/instructions"
  done
done

python3 - "$work/wall.json" "$work/instructions" "${cases[@]}" <<'EOF'
import json
import math
import sys

wall_file, instr_file, *cases = sys.argv[1:]
wall = {}  # case -> {"median": ns, "cv": fraction}
for b in json.load(open(wall_file))["benchmarks"]:
    if b.get("run_type") != "aggregate":
        continue
    name = b["run_name"].split("/min_time")[0]
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    if b["aggregate_name"] == "median":
        wall.setdefault(name, {})["median"] = b["real_time"] * scale
    elif b["aggregate_name"] == "cv":
        wall.setdefault(name, {})["cv"] = b["real_time"]
instr = {}  # case -> instructions per call
for line in open(instr_file):
    name, calls, total = line.split()
    instr[name] = int(total) / int(calls)

bounds = {"reading call": 1.10, "registration 10": 1.15}
print()
print(f"{'case':<22}{'wall ratio ± noise (cv c/b)':<32}{'instr ratio':<13}"
      f"{'component instr/call':>22}{'baseline instr/call':>21}  goal")
pairs = {}
for c in cases:
    label, component, baseline = c.split("|")[:3]
    pairs[label] = (component, baseline)
    wc, wb = wall[component], wall[baseline]
    wall_ratio = wc["median"] / wb["median"]
    noise = wall_ratio * math.hypot(wc["cv"], wb["cv"])
    wall_text = f"{wall_ratio:.2f} ± {noise:.2f} ({wc['cv']:.0%}/{wb['cv']:.0%})"
    ratio = instr[component] / instr[baseline]
    goal = ""
    if label in bounds:
        bound = bounds[label]
        within = "within" if wall_ratio - noise <= bound else "beyond"
        goal = (f"<= {bound:.2f}: instr {'met' if ratio <= bound else 'not met'}, "
                f"wall {within} the noise")
    print(f"{label:<22}{wall_text:<32}{ratio:<13.3f}{instr[component]:>22,.0f}"
          f"{instr[baseline]:>21,.0f}  {goal}")

# The cost per row at 10,000 rows against the cost at 100, on each side.
print()
print(f"{'cost per row 10000/100':<24}{'wall (cv 10000/100)':<24}{'instr':<10}"
      f"{'instr/row at 100':>18}{'instr/row at 10000':>20}  goal")
for side, index in (("component", 0), ("baseline", 1)):
    small, large = pairs["registration 100"][index], pairs["registration 10000"][index]
    w = (wall[large]["median"] / 10000) / (wall[small]["median"] / 100)
    wall_text = f"{w:.2f} ({wall[large]['cv']:.0%}/{wall[small]['cv']:.0%})"
    per_small, per_large = instr[small] / 100, instr[large] / 10000
    print(f"{side:<24}{wall_text:<24}{per_large / per_small:<10.3f}{per_small:>18,.0f}"
          f"{per_large:>20,.0f}  {'<= 1.10' if side == 'component' else ''}")
EOF

echo
echo "== registrations at once on one database file (3 invoices each)"
build/nfpa_load 8 "$perThread" "$work/threads.db"
build/nfpa_load --processes 4 2 "$perThread" "$work/processes.db"
