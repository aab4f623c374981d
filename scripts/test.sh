#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once in a normal build and
# once under AddressSanitizer and UndefinedBehaviorSanitizer, each time on the embedded engine
# and on a PostgreSQL server through ODBC. Also checks the formatting. The failover test
# (tests/ha/failover.sh, in the normal pass) runs on the high-availability pair of scripts/ha.sh,
# whose packages bootstrap.sh --ha installs.
#   scripts/test.sh [--no-sanitize]
#
# Each pass has its own build folder (build/, build-asan/) and states every cache option, so a
# folder configured otherwise before (by hand or by another script) is brought back in line.
# A pass fails when no test ran, and under the sanitizers, where a test runs a whole gtest suite,
# also when fewer gtest cases ran than the test executables list (gtest_cases below).
#
# The server is a throwaway cluster (scripts/postgres.sh) in a temporary folder, on a loopback
# port, stopped when the script ends, also when a test fails. NFPA_TEST_SERVER, when set, names
# an existing server instead (an ODBC connection string, tests/support/server.h); the tests
# create and drop databases of their own there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh --web-checks --ha

sanitize=1
[[ "${1:-}" == "--no-sanitize" ]] && sanitize=0
jobs=${NFPA_JOBS:-$(nproc)}

# Which tests run where is decided by folder (tests/CMakeLists.txt): the folders that go through
# the component carry the label "engines" and run on both engines; the rest run on the embedded
# engine only. The tests named Server* need the server wherever they stand.
server_only='^([A-Za-z]+/)?Server'

# Runs tests of a build folder and fails unless every test passed and there was at least one.
#   run_tests DIR [VAR=VALUE ...] -- [ctest options]
# The environment given applies to ctest and the tests.
run_tests() {
  local dir=$1
  shift
  local environment=()
  while (($#)) && [[ "$1" != "--" ]]; do
    environment+=("$1")
    shift
  done
  (($#)) && shift
  local log plan all
  log=$(mktemp)
  plan=$(mktemp)
  all=$(mktemp)
  ctest --test-dir "$dir" --show-only=json-v1 "$@" >"$plan"
  ctest --test-dir "$dir" --show-only=json-v1 >"$all"
  gtest_cases clear "$plan" "$all"
  if ! env "${environment[@]}" ctest --test-dir "$dir" --output-on-failure --no-tests=error \
    -j"$jobs" "$@" | tee "$log"; then
    rm -f "$log" "$plan" "$all"
    echo "== tests failed in $dir"
    exit 1
  fi
  local count cases
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9][0-9]*\)$/\1/p' "$log")
  rm -f "$log"
  if [[ -z "$count" || "$count" -eq 0 ]]; then
    rm -f "$plan" "$all"
    echo "== no test ran in $dir"
    exit 1
  fi
  if ! cases=$(gtest_cases count "$plan" "$all"); then
    rm -f "$plan" "$all"
    echo "== $cases in $dir"
    exit 1
  fi
  rm -f "$plan" "$all"
  echo "== $count tests passed in $dir$cases"
}

# Under the sanitizers a ctest test runs a whole gtest suite (cmake/gtest_suites.cmake) and
# writes a JSON report of the cases it ran. For such tests, `gtest_cases clear PLAN ALL` removes
# the reports of the tests PLAN selects (ctest --show-only=json-v1 of the pass, ALL that of the
# whole build folder), and `gtest_cases count PLAN ALL` prints " (N gtest cases)" once they ran,
# or fails when fewer cases ran than their executables list, or when an executable lists a
# suite no test runs: no case drops out unseen. Without such tests it prints nothing.
gtest_cases() {
  python3 - "$@" <<'EOF'
import json, os, subprocess, sys

action, plan, everything = sys.argv[1:]

def suite_tests(path):
    """(executable, suite, report) of each test that runs a whole suite."""
    out = []
    for test in json.load(open(path))["tests"]:
        args = dict(a.split("=", 1) for a in test.get("command", [])[1:] if "=" in a)
        report = args.get("--gtest_output", "")
        if report.startswith("json:") and args.get("--gtest_filter", "").endswith(".*"):
            out.append((test["command"][0], args["--gtest_filter"][:-2], report[5:]))
    return out

selected = suite_tests(plan)
if action == "clear":
    for _, _, report in selected:
        if os.path.exists(report):
            os.remove(report)
    sys.exit(0)
if not selected:
    sys.exit(0)

listed = {}  # executable -> {suite: cases it lists, disabled ones left out}
for executable in {exe for exe, _, _ in suite_tests(everything)}:
    suites, suite = {}, None
    for line in subprocess.run([executable, "--gtest_list_tests"], check=True,
                               capture_output=True, text=True).stdout.splitlines():
        if line.startswith("  ") and suite is not None:
            if "DISABLED_" not in suite + line.split()[0]:
                suites[suite] += 1
        elif line.split() and line.split()[0].endswith("."):
            suite = line.split()[0][:-1]
            suites[suite] = 0
    listed[executable] = suites
registered = {(exe, suite) for exe, suite, _ in suite_tests(everything)}
missing = [s for exe, suites in listed.items() for s in suites if (exe, s) not in registered]
if missing:
    print("no test runs the suites " + ", ".join(sorted(missing)))
    sys.exit(1)

expected = ran = 0
for executable, suite, report in selected:
    expected += listed[executable].get(suite, 0)
    if os.path.exists(report):
        ran += sum(case["status"] == "RUN" for s in json.load(open(report))["testsuites"]
                   for case in s["testsuite"])
if ran < expected:
    print(f"only {ran} of the {expected} gtest cases listed ran")
    sys.exit(1)
print(f" ({ran} gtest cases)")
EOF
}

# The server for the server passes.
server=${NFPA_TEST_SERVER:-}
if [[ -z "$server" ]]; then
  pgdir=$(mktemp -d)
  trap 'scripts/postgres.sh stop "$pgdir" >/dev/null 2>&1 || true' EXIT
  scripts/postgres.sh start "$pgdir" >/dev/null
  set -a  # the PG* variables, for psql in the procedures' check
  # shellcheck disable=SC1091
  . "$pgdir/env"
  set +a
  server="Provider=ODBC;Driver={PostgreSQL ANSI};Server=$PGHOST;Port=$PGPORT;Database=postgres;"
  server+="UID=$PGUSER;PWD=$PGPASSWORD;"
  echo "== PostgreSQL on $PGHOST:$PGPORT"
fi

# Both engines' passes over one build folder.
run_passes() {
  local dir=$1
  shift
  echo "== $dir on the embedded engine"
  run_tests "$dir" "$@" -- -E "$server_only"
  echo "== $dir on PostgreSQL: the tests that go through the component"
  run_tests "$dir" "$@" NFPA_TEST_SERVER="$server" -- -L '^engines$' -E "$server_only"
  echo "== $dir on PostgreSQL: the tests of the server itself"
  run_tests "$dir" "$@" NFPA_TEST_SERVER="$server" -- -R "$server_only"
}

# The reference procedures on the throwaway server, against the embedded engine's answers.
check_server_procedures() {
  [[ -n "${pgdir:-}" ]] || return 0
  echo "== reference procedures on PostgreSQL"
  refdb/postgresql/check.sh build/nfpa
}

echo "== formatting"
files=$(git ls-files '*.h' '*.cpp' 2>/dev/null || find src tests tools bench -name '*.h' -o -name '*.cpp')
clang-format --dry-run --Werror $files

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFPA_BUILD_TESTS=ON -DNFPA_BUILD_BENCH=ON \
  -DNFPA_SANITIZE=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
run_passes build
check_server_procedures

if ((sanitize)); then
  echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNFPA_BUILD_TESTS=ON -DNFPA_BUILD_BENCH=OFF \
    -DNFPA_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-asan -j"$jobs"
  run_passes build-asan ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
fi
echo "== all tests passed"
