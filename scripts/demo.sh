#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo of the main job on an embedded database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNFPA_BUILD_TESTS=OFF -DNFPA_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target nfpa
build/nfpa demo
