#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once in a normal build and
# once under AddressSanitizer and UndefinedBehaviorSanitizer. Also checks the formatting.
#   scripts/test.sh [--no-sanitize]
#
# Each pass has its own build folder (build/, build-asan/) and states every cache option, so a
# folder configured otherwise before (by hand or by another script) is brought back in line.
# A pass fails when no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

sanitize=1
[[ "${1:-}" == "--no-sanitize" ]] && sanitize=0
jobs=${NFPA_JOBS:-$(nproc)}

# Runs the tests of a build folder (the environment given before it applies to ctest) and
# fails unless every test passed and there was at least one.
run_tests() {
  local dir=$1
  shift
  local log
  log=$(mktemp)
  if ! env "$@" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" |
    tee "$log"; then
    rm -f "$log"
    echo "== tests failed in $dir"
    exit 1
  fi
  local count
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9][0-9]*\)$/\1/p' "$log")
  rm -f "$log"
  if [[ -z "$count" || "$count" -eq 0 ]]; then
    echo "== no test ran in $dir"
    exit 1
  fi
  echo "== $count tests passed in $dir"
}

echo "== formatting"
files=$(git ls-files '*.h' '*.cpp' 2>/dev/null || find src tests tools bench -name '*.h' -o -name '*.cpp')
clang-format --dry-run --Werror $files

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFPA_BUILD_TESTS=ON -DNFPA_BUILD_BENCH=ON \
  -DNFPA_SANITIZE=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
run_tests build

if ((sanitize)); then
  echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNFPA_BUILD_TESTS=ON -DNFPA_BUILD_BENCH=OFF \
    -DNFPA_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-asan -j"$jobs"
  run_tests build-asan ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
fi
echo "== all tests passed"
