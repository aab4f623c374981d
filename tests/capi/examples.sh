#!/bin/sh
# examples.sh SOURCE_DIR INCLUDE_DIR LIBRARY_DIR NFPA_TOOL WORK_DIR: the examples of
# examples/c and examples/python, built and run as their readers would, against the header
# under INCLUDE_DIR and the libnfpa.so under LIBRARY_DIR (the build tree's, or an installed
# prefix's). Each runs on a demo database of its own, since each registers the example
# declaration, and must end with 0 and have printed the outputs it reads.
set -eu
source=$1 include=$2 libdir=$3 tool=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
declaration=$source/tools/nfpa/examples/declaration.json

fail() {
  echo "examples.sh: $*" >&2
  exit 1
}

# expect FILE TEXT: the example's output holds TEXT.
expect() {
  grep -qF -- "$2" "$1" || { cat "$1" >&2; fail "$1 lacks: $2"; }
}

"$tool" init --db "$work/c.db" --demo >/dev/null
${CC:-cc} -std=c99 -Wall -Wextra -pedantic -Werror -I"$include" "$source/examples/c/reading.c" \
  -L"$libdir" -lnfpa -Wl,-rpath,"$libdir" -o "$work/reading"
"$work/reading" "Provider=SQLite;Data Source=$work/c.db" "$declaration" >"$work/c.out" ||
  { cat "$work/c.out" >&2; fail "examples/c/reading.c ended with $?"; }
expect "$work/c.out" 'gConsulta_NF_PA: {'
expect "$work/c.out" '"result": 10'
expect "$work/c.out" '"result": 0'

"$tool" init --db "$work/python.db" --demo >/dev/null
python3 "$source/examples/python/nfpa.py" "Provider=SQLite;Data Source=$work/python.db" \
  "$declaration" --library "$libdir/libnfpa.so.1" >"$work/python.out" ||
  { cat "$work/python.out" >&2; fail "examples/python/nfpa.py ended with $?"; }
expect "$work/python.out" 'gConsulta_NF_PA: 0 '
expect "$work/python.out" 'gGrava_NF_PA: 10 '
expect "$work/python.out" 'gGrava_NF_PA: 0 request '
expect "$work/python.out" 'GET /v2/.../declaration: 200 MSCU1234566 3 invoices'
echo "examples.sh: both examples ran against $libdir"
