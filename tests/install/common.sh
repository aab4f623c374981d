# What the install checks share; sourced after they set cmake, cxx, here, work and version.

fail() {
  echo "FAILED: $*"
  exit 1
}

# cxx_host PREFIX: the C++ host of cxx/, built from a copy (so that nothing of the source tree is
# within its reach) with find_package(nfpa) under PREFIX alone, with each installed header
# compiled alone (cxx/CMakeLists.txt), reads request 1 of the demo database $work/demo.db back;
# what it printed is in $out.
cxx_host() {
  cp -r "$here/cxx" "$work/cxx"
  "$cmake" -S "$work/cxx" -B "$work/cxx-build" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$1" >"$work/cxx.log" 2>&1 &&
    "$cmake" --build "$work/cxx-build" >>"$work/cxx.log" 2>&1 ||
    fail "building the C++ host against $1: $(cat "$work/cxx.log")"
  out=$("$work/cxx-build/nfpa_host" "$work/demo.db" 2>&1) || fail "C++ host: $out"
  [[ "$out" == *"result 0"*"booking SSZ24000123"*"version $version"* ]] || fail "C++ host: $out"
}

# public_headers_only INCLUDE_DIR: what is installed under INCLUDE_DIR (include/) is the public
# headers, as the build lists them from cmake/public_headers.cmake ($build/public_headers/
# installed.txt), and nothing else: no header of the HTTP service nor of the host library or the
# C interface's implementation, none that names a library the package does not bring.
public_headers_only() {
  local include=$1 listed installed extra missing
  listed=$(sort "$build/public_headers/installed.txt") || fail "no list of the public headers"
  installed=$(cd "$include" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
    fail "no $include"
  extra=$(comm -13 <(echo "$listed") <(echo "$installed"))
  missing=$(comm -23 <(echo "$listed") <(echo "$installed"))
  [[ -z "$extra" ]] || fail "installed, but no public header: $(tr "\n" " " <<<"$extra")"
  [[ -z "$missing" ]] || fail "public headers not installed: $(tr "\n" " " <<<"$missing")"
  if grep -E '^nfpa/(service|host|capi)/' <<<"$installed"; then
    fail "a header of src/service/, src/host/ or src/capi/ is installed"
  fi
  if grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](prometheus|boost|httplib)' \
    "$include"; then
    fail "an installed header includes the service's libraries"
  fi
}
