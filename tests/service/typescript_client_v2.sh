#!/usr/bin/env bash
# A TypeScript client of /v2 generated from its OpenAPI document, compiled under tsc --strict and
# run against the service: typescript_client_v2.mjs says what it checks. ENGINE is demo (nfpa
# serve --demo, the default) or server (a demo database built on NFPA_TEST_SERVER's server).
#   typescript_client_v2.sh NFPA SCRATCH [ENGINE]
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
start_service "${3:-demo}" "$nfpa" "$scratch"
BASE=$base SCRATCH=$scratch node --test "$here/typescript_client_v2.mjs"
