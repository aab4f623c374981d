#!/usr/bin/env bash
# A TypeScript client of nfpa serve generated from its OpenAPI document, compiled under
# tsc --strict and run against the demo service: typescript_client.mjs says what it checks.
#   typescript_client.sh NFPA SCRATCH
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
start_demo_service "$nfpa" "$scratch"
BASE=$base SCRATCH=$scratch node --test "$here/typescript_client.mjs"
