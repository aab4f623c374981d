#!/usr/bin/env bash
# Installs what is missing, builds a release, and makes its Debian packages with cpack:
# build-package/nfpa_VERSION_ARCH.deb (the tool and libnfpa.so.1) and
# build-package/nfpa-dev_VERSION_ARCH.deb (what builds a host against it), which
# `apt-get install ./FILE.deb` installs with the packages each depends on.
#
# The package has a build folder of its own (build-package/) and states every cache option, so
# that it builds the same way whatever scripts/test.sh or a developer left in another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
jobs=${NFPA_JOBS:-$(nproc)}

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DNFPA_BUILD_TESTS=OFF \
  -DNFPA_BUILD_BENCH=OFF -DNFPA_SANITIZE=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
cmake --build build-package -j"$jobs"
(cd build-package && cpack -G DEB)
ls "$PWD"/build-package/nfpa_*.deb "$PWD"/build-package/nfpa-dev_*.deb
