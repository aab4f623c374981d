#!/usr/bin/env bash
# Prints one "SELECT nfpa_create_procedure(name, parameters, body);" per procedure of REFDB
# (refdb/procedures/*.sql; refdb/procedures/postgresql/NAME.sql instead when it exists):
# the name from the header's first line, the parameters from its "-- Parameters:" line, the
# body the lines after the header.
#   refdb/postgresql/procedure_calls.sh REFDB_DIR
set -euo pipefail
refdb=${1:?usage: procedure_calls.sh REFDB_DIR}
for shared in "$refdb"/procedures/*.sql; do
  file=$shared
  own="$refdb/procedures/postgresql/$(basename "$shared")"
  [[ -f "$own" ]] && file=$own
  awk '
    function lit(s) { gsub(/\$nfpa\$/, "", s); return "$nfpa$" s "$nfpa$" }
    header && /^--/ {
      if (NR == 1) { name = $0; sub(/^--[ \t]*/, "", name); sub(/[ \t\r]+$/, "", name) }
      else if ($0 ~ /^--[ \t]*Parameters:/) { params = $0; sub(/^--[ \t]*Parameters:[ \t]*/, "", params); sub(/[ \t\r]+$/, "", params) }
      next
    }
    { header = 0; body = body $0 "\n" }
    BEGIN { header = 1 }
    END { printf "SELECT nfpa_create_procedure(%s, %s, %s);\n", lit(name), lit(params), lit(body) }
  ' "$file"
done
