#!/usr/bin/env bash
# /v2's OpenAPI document against the demo service it describes: each operation's example request
# fits the operation's schema of it (ajv), and, sent to the service, is answered with a status
# the operation lists and a body that fits the schema the document gives that status.
#   openapi_v2_examples.sh NFPA SCRATCH
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
start_demo_service "$nfpa" "$scratch"
BASE=$base EXAMPLE="$here/../../tools/nfpa/examples/declaration_v2.json" \
  node --test "$here/openapi_v2_examples.mjs"
