#!/usr/bin/env bash
# A TypeScript client of nfpa serve generated from its OpenAPI document, compiled under
# tsc --strict and run against the demo service: typescript_client.mjs says what it checks.
# ENGINE is demo (nfpa serve --demo, the default) or server (a demo database built on
# NFPA_TEST_SERVER's server).
#   typescript_client.sh NFPA SCRATCH [ENGINE]
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
start_service "${3:-demo}" "$nfpa" "$scratch"
BASE=$base SCRATCH=$scratch node --test "$here/typescript_client.mjs"
