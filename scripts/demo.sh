#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo of the main job on an embedded database.
#
# The demo has a build folder of its own (build-demo/) and states every cache option, so that it
# builds the same way whatever scripts/test.sh or a developer left in another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
jobs=${NFPA_JOBS:-$(nproc)}

cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DNFPA_BUILD_TESTS=OFF \
  -DNFPA_BUILD_BENCH=OFF -DNFPA_SANITIZE=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
cmake --build build-demo -j"$jobs" --target nfpa
build-demo/nfpa demo
