#!/usr/bin/env bash
# The reference database on PostgreSQL, checked with psql: builds it (build.sh, with the demo
# data) in a new database on the server the PG* variables name, then runs check.sql, whose
# cases call every procedure the way the server edition calls it and compare the answers with
# the embedded engine's (make_check.py writes check.sql from cases.txt). The database is
# dropped at the end.
#   eval "$(scripts/postgres.sh start /tmp/pg)"; export PGHOST PGPORT PGUSER PGPASSWORD
#   refdb/postgresql/check.sh
#   scripts/postgres.sh stop /tmp/pg
# Exit status 0 when every case passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
db=nfpa_check_$$
trap 'dropdb --if-exists "$db" >/dev/null 2>&1 || true' EXIT
"$here/build.sh" "$db" --demo >/dev/null
psql -X -q -v ON_ERROR_STOP=1 -d "$db" -f "$here/check_support.sql"
psql -X -q -At -v ON_ERROR_STOP=1 -d "$db" -f "$here/check.sql" >/dev/null
psql -X -q -At -v ON_ERROR_STOP=1 -d "$db" -c 'SELECT nfpa_check_verdict()'
