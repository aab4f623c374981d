#!/usr/bin/env bash
# Builds the library and the test executables under ThreadSanitizer in build-tsan/ and runs
# their tests on the embedded engine: a data race, a lock taken in two orders or a thread left
# running fails the test that met it, with both threads' stacks in its output.
#   scripts/tsan.sh [REGEX]
# REGEX selects the tests (ctest -R; a test is a gtest suite, as in the sanitizer pass of
# scripts/test.sh); every gtest suite of the test executables when not given. NFPA_JOBS=N
# limits the parallel build jobs and tests (the default is the number of processors).
#
# Not part of scripts/test.sh: the build and the run take long. The tests that run threads are
# those of the HTTP service (its server's threads, the workers, the tokens, the metrics, the
# access log), of the C interface (calls on handles of their own and on a shared one, beside
# nfpa_open and the descriptions), of the concurrent registrations (each call's unit of work and
# log rows on its own thread, the writer queue), and of the engines' registry, trace scope and
# named in-memory databases; the rest run on one thread and pass as they do elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

jobs=${NFPA_JOBS:-$(nproc)}
selected=${1:-.}

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFPA_BUILD_TESTS=ON \
  -DNFPA_BUILD_BENCH=OFF -DNFPA_SANITIZE=OFF -DNFPA_TSAN=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# The tool too: the service's tests start it as operators do.
cmake --build build-tsan -j"$jobs" --target nfpa nfpa_tests nfpa_engine_tests nfpa_capi_tests

# Only the gtest suites: the script checks (the manual page, the exports, the web checks) run no
# threads of the library's. Those named Server* need a database server.
# second_deadlock_stack: a lock-order report shows where each lock was taken. The suppressions
# (tests/tsan.supp) are for third-party code only, each with its reason. The tool that the
# service's tests start runs under the same options.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}" \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j"$jobs" -R "$selected" \
  -E '^(capi|install|refdb|service|tool)\.|^([A-Za-z]+/)?Server'
echo "== no report of ThreadSanitizer"
