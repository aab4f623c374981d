#!/bin/sh
# exports.sh LIBRARY: the shared library's dynamic symbols that it defines are the functions of
# include/nfpa/nfpa.h and nothing else: the component's C++ symbols and the templates
# instantiated in it stay inside, where no caller can bind to them or clash with its own.
set -eu
library=$1
defined=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)
[ -n "$defined" ] || { echo "exports.sh: $library defines no symbol" >&2; exit 1; }
others=$(printf '%s\n' "$defined" | grep -v '^nfpa_' || true)
if [ -n "$others" ]; then
  echo "exports.sh: $library exports more than nfpa_*:" >&2
  printf '%s\n' "$others" | head -20 >&2
  exit 1
fi
expected="nfpa_call nfpa_call_ex nfpa_close nfpa_free nfpa_method nfpa_methods nfpa_open nfpa_route nfpa_set_decimal_separator nfpa_version"
actual=$(printf '%s\n' "$defined" | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exports.sh: $library exports: $actual" >&2
  echo "exports.sh: expected:         $expected" >&2
  exit 1
fi
echo "exports.sh: $library exports $actual"
