#!/usr/bin/env bash
# The component as `cmake --install` lays it down, met the way its hosts meet it, each on a demo
# database the installed tool made: the tool run from the prefix; the public headers alone under
# include/, its only include folder; a C++ program built outside the source tree against
# find_package(nfpa) alone, with every installed header compiled alone, reading request 1 back;
# the installed C example built with pkg-config's flags and the Python example loading the
# installed libnfpa.so, each reading and registering; and that library exporting the nfpa_*
# functions alone.
#   install_tree.sh CMAKE BUILD_DIR CXX_COMPILER VERSION WORK_DIR
set -uo pipefail
cmake=$1 build=$2 cxx=$3 version=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
rm -rf "$work" && mkdir -p "$work" || exit 1
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"

for path in bin/nfpa lib/libnfpa_core.a lib/libnfpa_refdb.a lib/libnfpa_json.a \
  include/nfpa/component/nfpa.h include/nfpa/platform/variant.h include/nfpa/ado/ado.h \
  include/nfpa/version.h lib/cmake/nfpa/nfpaConfig.cmake lib/cmake/nfpa/nfpaConfigVersion.cmake \
  lib/cmake/nfpa/nfpaTargets.cmake share/nfpa/refdb/schema.sql share/man/man1/nfpa.1.gz \
  lib/libnfpa.so lib/libnfpa.so.1 include/nfpa/nfpa.h lib/pkgconfig/nfpa.pc; do
  [[ -e "$prefix/$path" ]] || fail "$path is not installed"
done
# The service's libraries are the tool's alone.
if grep -Eq 'httplib|prometheus' "$prefix/lib/cmake/nfpa/nfpaTargets.cmake"; then
  fail "nfpa::nfpa names the service's libraries"
fi
# The public headers alone, all found from include/: the only include folder the targets state.
public_headers_only "$prefix/include"
dirs=$(grep -oE 'INTERFACE_INCLUDE_DIRECTORIES "[^"]*"' "$prefix/lib/cmake/nfpa/nfpaTargets.cmake" |
  cut -d'"' -f2 | sort -u)
# shellcheck disable=SC2016  # the variable is CMake's, written as such in the file
[[ "$dirs" == '${_IMPORT_PREFIX}/include' ]] ||
  fail "the targets' include folders are $(tr "\n" " " <<<"$dirs"), not include/ alone"

out=$("$prefix/bin/nfpa" --version 2>&1) || fail "nfpa --version: $out"
[[ "$out" == "nfpa $version" ]] || fail "nfpa --version printed \"$out\", not \"nfpa $version\""
"$prefix/bin/nfpa" init --db "$work/demo.db" --demo >/dev/null || fail "installed nfpa init"

cxx_host "$prefix"

# The C interface, as the README tells a C or Python caller to reach it.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
out=$(pkg-config --modversion nfpa 2>&1) && [[ "$out" == "$version" ]] ||
  fail "pkg-config --modversion nfpa: $out"
examples=$prefix/share/doc/nfpa/examples
# shellcheck disable=SC2046  # pkg-config's flags are words
cc -std=c99 $(pkg-config --cflags nfpa) "$examples/reading.c" $(pkg-config --libs nfpa) \
  -o "$work/reading" >"$work/c.log" 2>&1 || fail "building reading.c: $(cat "$work/c.log")"
for host in c python; do
  "$prefix/bin/nfpa" init --db "$work/$host.db" --demo >/dev/null || fail "nfpa init for $host"
done
out=$(LD_LIBRARY_PATH=$prefix/lib "$work/reading" "Provider=SQLite;Data Source=$work/c.db" \
  "$examples/declaration.json" 2>&1) || fail "C example: $out"
[[ "$out" == *'gConsulta_NF_PA: {'*'"result": 0'* ]] || fail "C example: $out"
out=$(python3 "$examples/nfpa.py" "Provider=SQLite;Data Source=$work/python.db" \
  "$examples/declaration.json" --library "$prefix/lib/libnfpa.so" 2>&1) ||
  fail "Python example: $out"
[[ "$out" == *'gConsulta_NF_PA: 0 '*'gGrava_NF_PA: 0 request '* ]] || fail "Python example: $out"
out=$(python3 -c 'import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.nfpa_version.restype = ctypes.c_char_p
print(lib.nfpa_version().decode())' "$prefix/lib/libnfpa.so" 2>&1)
[[ "$out" == "$version" ]] || fail "nfpa_version() of the installed library: $out"
out=$(sh "$here/../capi/exports.sh" "$prefix/lib/libnfpa.so" 2>&1) || fail "$out"

echo "installed tree: tool, headers, find_package(nfpa) host, C and Python callers of" \
  "libnfpa.so through pkg-config: all as expected"
