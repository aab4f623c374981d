#!/bin/sh
# nfpa_load as built, run the way an operator runs it: a bad argument or a database that cannot
# be used is a clear message on standard error and exit status 2 (never an abort), with no
# password shown; more threads than ten register in containers of their own, and on bookings of
# their own when asked.
#   load_tool.sh NFPA_LOAD_EXECUTABLE WORK_DIRECTORY
set -u
load=$1
dir=$2
rm -rf "$dir" && mkdir -p "$dir" || exit 1
fail() {
  echo "FAILED: $*"
  exit 1
}

# expect_refusal WHAT MESSAGE ARGUMENT...: exit status 2, MESSAGE on standard error, nothing
# on standard output.
expect_refusal() {
  what=$1
  message=$2
  shift 2
  "$load" "$@" >"$dir/out" 2>"$dir/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$what: exit status $status: $(cat "$dir/err")"
  grep -qF -- "$message" "$dir/err" || fail "$what: $(cat "$dir/err")"
  [ ! -s "$dir/out" ] || fail "$what: printed $(cat "$dir/out")"
  if grep -q "s3cr3t" "$dir/err"; then fail "$what: the password shows: $(cat "$dir/err")"; fi
}

threads='THREADS is a whole number from 1 to 676'
each='REGISTRATIONS_PER_THREAD is a whole number from 1 to 1000000'
expect_refusal "letters" "$threads, not \"abc\"" abc
expect_refusal "zero threads" "$threads, not \"0\"" 0
expect_refusal "negative threads" "$threads, not \"-3\"" -3
expect_refusal "a number and letters" "$threads, not \"8x\"" 8x
expect_refusal "a fraction" "$threads, not \"2.5\"" 2.5
expect_refusal "an empty argument" "$threads, not \"\"" ""
expect_refusal "too many threads" "$threads, not \"677\"" 677
expect_refusal "beyond any integer" "$threads, not \"99999999999999999999\"" 99999999999999999999
expect_refusal "zero registrations" "$each, not \"0\"" 1 0
expect_refusal "letters for registrations" "$each, not \"ten\"" 1 ten
expect_refusal "too many registrations" "$each, not \"1000001\"" 1 1000001
expect_refusal "too many arguments" "too many arguments" 1 1 "$dir/x.db" more
expect_refusal "a folder that does not exist" \
  "cannot use the database $dir/missing/load.db" 1 1 "$dir/missing/load.db"
expect_refusal "an unknown provider" "Provider cannot be found" 1 1 "Provider=Nothing;PWD=s3cr3t"
expect_refusal "a server that does not answer" "cannot use the database" 1 1 \
  "Provider=ODBC;Driver={PostgreSQL ANSI};Server=127.0.0.1;Port=1;Database=x;UID=u;PWD=s3cr3t;Connect Timeout=2"
expect_refusal "a database without the reference database" "cannot use the database" 1 1 \
  "Provider=SQLite;Data Source=$dir/empty.db;Create=Yes"

"$load" --help >"$dir/out" 2>&1 || fail "--help: exit status $?"
grep -q "^usage: nfpa_load" "$dir/out" || fail "--help: $(cat "$dir/out")"

# Twelve threads: the eleventh and twelfth must not register in the first threads' containers.
out=$("$load" 12 2 "$dir/load.db" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "12 threads: exit status $status: $out"
case $out in
  *"0 calls failed"*"every registration stored once and whole"*) ;;
  *) fail "12 threads: $out" ;;
esac
[ ! -e "$dir/load.db" ] || fail "12 threads: the run's database file was left behind"

# A booking of each thread's own, with the processes option before or after it.
for options in "--bookings --processes 2" "--processes 2 --bookings"; do
  out=$("$load" $options 3 2 "$dir/load.db" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "$options: exit status $status: $out"
  case $out in
    *"2 processes x 3 threads"*"0 calls failed"*"every registration stored once and whole"*) ;;
    *) fail "$options: $out" ;;
  esac
done

rm -rf "$dir"
echo "ok"
