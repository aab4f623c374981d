#!/usr/bin/env bash
# The libraries' folders include one another only down their links (CMakeLists.txt): the C
# interface (capi) and the HTTP service (service) over the host library (host), which neither of
# them is below, over the JSON form of Variants (json) and the component; the reference database
# (refdb) over the component alone. Every folder of src/ not named here is the component's
# (nfpa_core), which includes nothing of the others. "nfpa/..." is include/nfpa/nfpa.h (the C
# interface's header) or the generated nfpa/version.h.
#   layering.sh SOURCE_DIR
set -uo pipefail
src=$1/src
declare -A uses=(
  [refdb]="refdb"
  [json]="json"
  [host]="host json"
  [service]="service host json refdb"
  [capi]="capi host json nfpa"
)
core=()
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  [[ -v "uses[$folder]" ]] || core+=("$folder")
done
failed=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  allowed=" ${core[*]} ${uses[$folder]:-} "
  while IFS= read -r line; do
    file=${line%%:*} included=${line#*:}
    top=${included#*\"}
    top=${top%%/*}
    if [[ "$allowed" != *" $top "* ]]; then
      echo "${file#"$1"/} includes ${included#*#include } (src/$top/)," \
        "which src/$folder/ is not above"
      failed=1
    fi
  done < <(grep -rHoE '^#include "[A-Za-z0-9_]+/[^"]*"' "$dir")
done
((failed == 0)) || exit 1
echo "src/: each folder includes only its own library's and those below it" \
  "(component: ${core[*]})"
