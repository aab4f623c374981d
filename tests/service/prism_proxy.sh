#!/usr/bin/env bash
# Both roads of a front end and a table of bad requests sent to the demo service through Prism's
# proxy, which checks every request and answer against the service's own OpenAPI document:
# prism_proxy.mjs says what it checks. ENGINE is demo (nfpa serve --demo, the default) or server
# (a demo database built on NFPA_TEST_SERVER's server).
#   prism_proxy.sh NFPA SCRATCH [ENGINE]
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
# A small body limit, so that a body past it is cheap to send.
start_service "${3:-demo}" "$nfpa" "$scratch" --max-body 65536
BASE=$base SCRATCH=$scratch node --test "$here/prism_proxy.mjs"
