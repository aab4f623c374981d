#!/usr/bin/env bash
# The OpenAPI document of nfpa serve, fetched as a caller fetches it, passes redocly's lint with
# no error (the rules: web/redocly.yaml).
#   openapi_lint.sh NFPA SCRATCH
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
start_demo_service "$nfpa" "$scratch"
curl -fsS "$base/v1/openapi.json" -o "$scratch/openapi.json"
# Redocly asks for nothing over the network: no usage report, no look for a newer version.
REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true \
  "$here/web/node_modules/.bin/redocly" lint --config "$here/web/redocly.yaml" \
  "$scratch/openapi.json"
