#!/usr/bin/env bash
# The Debian packages as cpack makes them from the build folder, met as their users meet them:
# the runtime package (nfpa: the tool, libnfpa.so.1) and the development package (nfpa-dev:
# headers, static libraries, libnfpa.so, CMake and pkg-config files), each with its own files
# and every installed file in one of them; their Depends (the runtime's stated by
# dpkg-shlibdeps; the dev package's naming the runtime package of its version and the Debian
# package of every dependency find_package(nfpa) looks for, found the way CMake finds it); and
# both unpacked into a throwaway root, where the tool runs, a C++ host builds against
# find_package(nfpa) and a C caller against pkg-config's flags.
#   package.sh CMAKE CPACK BUILD_DIR CXX_COMPILER VERSION WORK_DIR
set -uo pipefail
cmake=$1 cpack=$2 build=$3 cxx=$4 version=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
rm -rf "$work" && mkdir -p "$work" || exit 1

# Every install rule names the component of one of the packages: a file of another, or of none
# ("Unspecified"), would be in neither.
components=$(grep -rhoE --include=cmake_install.cmake 'CMAKE_INSTALL_COMPONENT STREQUAL "[^"]*"' \
  "$build" | cut -d'"' -f2 | sort -u | tr '\n' ' ')
[[ "$components" == "dev runtime " ]] ||
  fail "install rules of the components $components; each must name runtime or dev"

# Made apart from the build folder's own packages, so that a package made by hand is left alone.
(cd "$build" && "$cpack" -G DEB -B "$work") >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
runtime=$work/nfpa_${version}_$arch.deb dev=$work/nfpa-dev_${version}_$arch.deb
for deb in "$runtime" "$dev"; do
  [[ -f "$deb" ]] || fail "no $deb: $(ls "$work")"
done

# splits DEB HOLDS... -- LACKS...: the package holds each path before --, and none after it.
splits() {
  local deb=$1 contents path held=1
  shift
  contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c $deb"
  for path in "$@"; do
    if [[ "$path" == -- ]]; then
      held=0
    elif grep -q " $path\( \|$\)" <<<"$contents"; then
      ((held)) || fail "$(basename "$deb") holds $path"
    else
      ((!held)) || fail "$(basename "$deb") holds no $path"
    fi
  done
}
runtime_files=(./usr/bin/nfpa ./usr/share/man/man1/nfpa.1.gz ./usr/share/nfpa/refdb/schema.sql
  "./usr/lib/libnfpa.so.$version" ./usr/lib/libnfpa.so.1)
dev_files=(./usr/include/nfpa/component/nfpa.h ./usr/include/nfpa/nfpa.h
  ./usr/include/nfpa/version.h ./usr/lib/libnfpa_core.a ./usr/lib/libnfpa_refdb.a
  ./usr/lib/libnfpa_json.a ./usr/lib/libnfpa.so ./usr/lib/cmake/nfpa/nfpaConfig.cmake
  ./usr/lib/cmake/nfpa/nfpaTargets.cmake ./usr/lib/pkgconfig/nfpa.pc
  ./usr/share/doc/nfpa/examples/reading.c ./usr/share/doc/nfpa/examples/nfpa.py)
splits "$runtime" "${runtime_files[@]}" -- "${dev_files[@]}"
splits "$dev" "${dev_files[@]}" -- "${runtime_files[@]}"

# field DEB NAME: the value of a control field.
field() { dpkg-deb -f "$1" "$2"; }
depends=$(field "$runtime" Depends)
for package in libsqlite3-0 libodbc2 libfmt9; do
  [[ "$depends" == *"$package "* ]] || fail "nfpa's Depends names no $package: $depends"
done
[[ "$(field "$runtime" Recommends)" == *odbc-postgresql* ]] || fail "odbc-postgresql is not recommended"
# libnfpa.so.1 is announced to dpkg-shlibdeps of packages built against it.
dpkg-deb -I "$runtime" shlibs >"$work/shlibs" 2>&1 &&
  grep -q "^libnfpa 1 nfpa " "$work/shlibs" || fail "nfpa states no shlibs: $(cat "$work/shlibs")"
dev_depends=$(field "$dev" Depends)
[[ ", $dev_depends," == *", nfpa (= $version),"* ]] ||
  fail "nfpa-dev's Depends names no nfpa (= $version): $dev_depends"

# Both unpacked into one root, as apt installs them under /usr.
root=$work/root
for deb in "$runtime" "$dev"; do
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
done
# nfpa-dev's headers are the public ones alone.
public_headers_only "$root/usr/include"
out=$("$root/usr/bin/nfpa" --version 2>&1) && [[ "$out" == "nfpa $version" ]] ||
  fail "the packaged nfpa --version: $out"
"$root/usr/bin/nfpa" demo >"$work/demo.log" 2>&1 ||
  fail "the packaged nfpa demo: $(tail -n 20 "$work/demo.log")"
"$root/usr/bin/nfpa" init --db "$work/demo.db" --demo >/dev/null || fail "the packaged nfpa init"

# find_package(nfpa) from the packages.
cxx_host "$root/usr"

# What find_package(nfpa) looks for (the find_dependency calls of the packaged nfpaConfig.cmake)
# comes from Debian packages that nfpa-dev must depend on: for each, the files CMake found for
# it in configuring the host (its config file, or the library a find module found), and the
# package dpkg says owns them.
config=$root/usr/lib/cmake/nfpa/nfpaConfig.cmake
mapfile -t dependencies < <(grep -oE 'find_dependency\([A-Za-z0-9_]+' "$config" | cut -d'(' -f2)
((${#dependencies[@]} > 0)) || fail "$config names no find_dependency"
cache=$work/cxx-build/CMakeCache.txt
for dependency in "${dependencies[@]}"; do
  files=()
  while IFS='=' read -r entry value; do
    if [[ "$entry" == "${dependency}_DIR:PATH" ]]; then
      for file in "$value/${dependency}Config.cmake" "$value/${dependency,,}-config.cmake"; do
        [[ -f "$file" ]] && files+=("$file")
      done
    elif [[ "$entry" == "${dependency}_"*":FILEPATH" && -f "$value" ]]; then
      files+=("$value")
    fi
  done <"$cache"
  ((${#files[@]} > 0)) || fail "configuring the host found no file of $dependency in $cache"
  for file in "${files[@]}"; do
    owner=$(dpkg -S "$file" 2>/dev/null || dpkg -S "$(realpath "$file")" 2>/dev/null) ||
      fail "no Debian package owns $file, found for $dependency"
    package=${owner%%:*}
    [[ ", $dev_depends," == *", $package,"* || ", $dev_depends," == *", $package ("* ]] ||
      fail "nfpa-dev's Depends names no $package, which gives $dependency ($file): $dev_depends"
  done
done

# The C interface through pkg-config, as the README tells a C caller to build against it.
export PKG_CONFIG_PATH=$root/usr/lib/pkgconfig
examples=$root/usr/share/doc/nfpa/examples
# shellcheck disable=SC2046  # pkg-config's flags are words
cc -std=c99 $(pkg-config --cflags nfpa) "$examples/reading.c" $(pkg-config --libs nfpa) \
  -o "$work/reading" >"$work/c.log" 2>&1 || fail "building reading.c: $(cat "$work/c.log")"
"$root/usr/bin/nfpa" init --db "$work/c.db" --demo >/dev/null || fail "nfpa init for C"
out=$(LD_LIBRARY_PATH=$root/usr/lib "$work/reading" "Provider=SQLite;Data Source=$work/c.db" \
  "$examples/declaration.json" 2>&1) || fail "C example: $out"

echo "packages $(basename "$runtime") and $(basename "$dev"): files, Depends (nfpa-dev's:" \
  "${dependencies[*]}), the packaged tool, find_package(nfpa) and pkg-config as expected"
