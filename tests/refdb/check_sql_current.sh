#!/bin/sh
# refdb/postgresql/check.sql is written by nfpa_make_check from the cases, the procedures and the
# demo data; a change to any of them must come with the check.sql it gives, or the server
# check would compare the server's answers with stale ones. Writes it anew and compares.
#   check_sql_current.sh NFPA_MAKE_CHECK SOURCE_DIR WORK_FILE
set -eu
make_check=$1
here=$2/refdb/postgresql
out=$3
"$make_check" "$here/cases.txt" "$out" >/dev/null
if ! cmp -s "$out" "$here/check.sql"; then
  diff -u "$here/check.sql" "$out" | head -40
  echo "refdb/postgresql/check.sql is not what nfpa_make_check writes: run" \
    "build/nfpa_make_check refdb/postgresql/cases.txt refdb/postgresql/check.sql"
  exit 1
fi
