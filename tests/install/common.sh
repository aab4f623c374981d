# What the install checks share; sourced after they set cmake, cxx, here, work and version.

fail() {
  echo "FAILED: $*"
  exit 1
}

# cxx_host PREFIX: the C++ host of cxx/, built from a copy (so that nothing of the source tree is
# within its reach) with find_package(nfpa) under PREFIX alone, reads request 1 of the demo
# database $work/demo.db back; what it printed is in $out.
cxx_host() {
  cp -r "$here/cxx" "$work/cxx"
  "$cmake" -S "$work/cxx" -B "$work/cxx-build" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$1" >"$work/cxx.log" 2>&1 &&
    "$cmake" --build "$work/cxx-build" >>"$work/cxx.log" 2>&1 ||
    fail "building the C++ host against $1: $(cat "$work/cxx.log")"
  out=$("$work/cxx-build/nfpa_host" "$work/demo.db" 2>&1) || fail "C++ host: $out"
  [[ "$out" == *"result 0"*"booking SSZ24000123"*"version $version"* ]] || fail "C++ host: $out"
}
