#!/usr/bin/env bash
# The reference database on PostgreSQL, checked with psql: `nfpa init --connection ... --demo`
# builds it in a new database on the server the PG* variables name, then check.sql runs, whose
# cases call every procedure the way the server edition calls it and compare the answers with
# the embedded engine's (nfpa_make_check writes check.sql from cases.txt). The database is
# dropped at the end.
#   scripts/postgres.sh start /tmp/pg >/dev/null; set -a; . /tmp/pg/env; set +a
#   refdb/postgresql/check.sh [NFPA_TOOL]         (the tool; build/nfpa unless given)
#   scripts/postgres.sh stop /tmp/pg
# Exit status 0 when every case passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/nfpa}
db=nfpa_check_$$
trap 'dropdb --if-exists "$db" >/dev/null 2>&1 || true' EXIT
createdb "$db"
"$tool" init --demo --connection "Provider=ODBC;Driver={PostgreSQL ANSI};Server=${PGHOST:-127.0.0.1};Port=${PGPORT:-5432};Database=$db;UID=$PGUSER;PWD=$PGPASSWORD;" >/dev/null
psql -X -q -v ON_ERROR_STOP=1 -d "$db" -f "$here/check_support.sql"
psql -X -q -At -v ON_ERROR_STOP=1 -d "$db" -f "$here/check.sql" >/dev/null
psql -X -q -At -v ON_ERROR_STOP=1 -d "$db" -c 'SELECT nfpa_check_verdict()'
