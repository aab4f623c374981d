#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang in build-fuzz/ and runs each in turn.
#   scripts/fuzz.sh [LIMIT] [TARGET...]
# LIMIT is a number of executions per target (1000000) or a time per target in seconds with
# an "s" (300s); 60s when not given. TARGET: procedure_call, literals, json, methods (all by
# default).
#
# Each target starts from its corpus under fuzz/corpus/<target>/ and writes what it finds new
# to build-fuzz/corpus/<target>/, and a crashing input to build-fuzz/findings/<target>/. To
# keep an input for good, minimise it and add it to the committed corpus, which the test suite
# replays:  build-fuzz/fuzz/fuzz_<target> -merge=1 fuzz/corpus/<target> build-fuzz/corpus/<target>
# The seeds of the methods' target (each method's example call and nfpa demo's roads) are
# written by build-fuzz/fuzz/fuzz_methods_seeds fuzz/corpus/methods.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh --fuzz

limit=${1:-60s}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(procedure_call literals json methods)

case "$limit" in
  *[0-9]s) limit_flag="-max_total_time=${limit%s}" ;;
  *[0-9]) limit_flag="-runs=$limit" ;;
  *)
    echo "fuzz: LIMIT is a number of executions or seconds with an \"s\", not \"$limit\"" >&2
    exit 2
    ;;
esac

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFPA_FUZZ=ON \
  -DNFPA_BUILD_TESTS=OFF -DNFPA_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

failed=()
for target in "${targets[@]}"; do
  echo "== fuzz_$target ($limit_flag)"
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
  dict=()
  [[ -f "fuzz/$target.dict" ]] && dict=("-dict=fuzz/$target.dict")
  if ! "build-fuzz/fuzz/fuzz_$target" "$limit_flag" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target/" "${dict[@]}" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" 2>"build-fuzz/fuzz_$target.log"; then
    failed+=("$target")
    tail -n 40 "build-fuzz/fuzz_$target.log"
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "build-fuzz/fuzz_$target.log" || true
done

if ((${#failed[@]})); then
  echo "== findings in: ${failed[*]} (inputs under build-fuzz/findings/)"
  exit 1
fi
echo "== no findings"
