#!/usr/bin/env bash
# The Debian package as cpack makes it from the build folder: its files (the tool, the libraries
# with the shared one's SONAME link, the headers, the manual page, the reference database), its
# Depends (stated by dpkg-shlibdeps), and the tool it holds, unpacked into a throwaway root and
# run from there.
#   package.sh CPACK BUILD_DIR VERSION WORK_DIR
set -uo pipefail
cpack=$1 build=$2 version=$3 work=$4
fail() {
  echo "FAILED: $*"
  exit 1
}
rm -rf "$work" && mkdir -p "$work" || exit 1

# Made apart from the build folder's own packages, so that a package made by hand is left alone.
(cd "$build" && "$cpack" -G DEB -B "$work") >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$work/nfpa_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || fail "no $deb: $(ls "$work")"

contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c"
for path in ./usr/bin/nfpa ./usr/share/man/man1/nfpa.1.gz ./usr/share/nfpa/refdb/schema.sql \
  ./usr/include/nfpa/component/nfpa.h ./usr/lib/cmake/nfpa/nfpaConfig.cmake \
  ./usr/lib/libnfpa.so.$version ./usr/lib/libnfpa.so.1 ./usr/lib/libnfpa.so \
  ./usr/include/nfpa/nfpa.h ./usr/lib/pkgconfig/nfpa.pc ./usr/share/doc/nfpa/examples/reading.c; do
  grep -q " $path\( \|$\)" <<<"$contents" || fail "the package holds no $path"
done

info=$(dpkg-deb -I "$deb") || fail "dpkg-deb -I"
depends=$(grep '^ Depends:' <<<"$info")
for package in libsqlite3-0 libodbc2 libfmt9; do
  [[ "$depends" == *"$package "* ]] || fail "Depends names no $package: $depends"
done
grep -q '^ Recommends: .*odbc-postgresql' <<<"$info" || fail "odbc-postgresql is not recommended"
# libnfpa.so.1 is announced to dpkg-shlibdeps of packages built against it.
grep -q 'shlibs' <<<"$info" || fail "the package states no shlibs"

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
out=$("$root/usr/bin/nfpa" --version 2>&1) && [[ "$out" == "nfpa $version" ]] ||
  fail "the packaged nfpa --version: $out"
"$root/usr/bin/nfpa" demo >"$work/demo.log" 2>&1 ||
  fail "the packaged nfpa demo: $(tail -n 20 "$work/demo.log")"
echo "package $(basename "$deb"): files, Depends and the packaged tool as expected"
