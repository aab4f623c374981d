#!/bin/sh
# refdb/postgresql/check.sql is written by make_check.py from the cases, the procedures and the
# demo data; a change to any of them must come with the check.sql it gives, or the server
# check would compare the server's answers with stale ones. Writes it anew and compares.
#   check_sql_current.sh PYTHON SOURCE_DIR WORK_FILE
set -eu
python=$1
here=$2/refdb/postgresql
out=$3
"$python" "$here/make_check.py" "$out" >/dev/null
if ! cmp -s "$out" "$here/check.sql"; then
  diff -u "$here/check.sql" "$out" | head -40
  echo "refdb/postgresql/check.sql is not what make_check.py writes: run refdb/postgresql/make_check.py"
  exit 1
fi
