#!/usr/bin/env bash
# One check of the service written for node's test runner, CHECK.mjs (its header says what it
# checks: a TypeScript client generated from an OpenAPI document, Prism's proxy in front of the
# service), run against the service started on ENGINE with the service's options that follow:
# demo (nfpa serve --demo) or server (a demo database built on NFPA_TEST_SERVER's server, dropped
# at the end).
#   node_check.sh CHECK NFPA SCRATCH ENGINE [SERVICE OPTION...]
set -euo pipefail
check=$1
nfpa=$2
scratch=$3
engine=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
start_service "$engine" "$nfpa" "$scratch" "$@"
BASE=$base SCRATCH=$scratch node --test "$here/$check.mjs"
