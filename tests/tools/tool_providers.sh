#!/bin/sh
# The nfpa executable as built, run the way an operator runs it. The tool reaches the embedded
# engine only through the driver registry, so this shows that the engines' registration survives
# static linking: Provider=SQLite opens a database, and an unknown provider is a clear error.
#   tool_providers.sh NFPA_EXECUTABLE WORK_DIRECTORY
set -u
nfpa=$1
dir=$2
rm -rf "$dir" && mkdir -p "$dir" || exit 1
fail() {
  echo "FAILED: $*"
  exit 1
}

"$nfpa" init --db "$dir/demo.db" --demo >/dev/null || fail "nfpa init"

out=$(echo '{"INvntSolicit_Embarque_Container_ID": 1}' |
  "$nfpa" call gConsulta_Lista_Emb_Dest_PA --connection "Provider=SQLite;Data Source=$dir/demo.db" \
    --dialect SQLSERVER --user 7 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "call with Provider=SQLite: exit status $status: $out"
case $out in
  *'"result": 0'* | *'"result":0'*) ;;
  *) fail "call with Provider=SQLite: $out" ;;
esac

out=$(echo '{}' | "$nfpa" call gConsulta_Lista_Emb_Dest_PA \
  --connection "Provider=Nothing;Data Source=$dir/demo.db" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "unknown provider: exit status $status: $out"
case $out in
  *"Provider cannot be found"*Nothing*) ;;
  *) fail "unknown provider: $out" ;;
esac

rm -rf "$dir"
echo "ok"
