#!/usr/bin/env bash
# The OpenAPI documents of nfpa serve, /v1's and /v2's, fetched as a caller fetches them, pass
# redocly's lint with no error (the rules: web/redocly.yaml); /v2's both as a service without
# tokens and as one started with a token file describe it.
#   openapi_lint.sh NFPA SCRATCH
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
lint() {
  # Redocly asks for nothing over the network: no usage report, no look for a newer version.
  REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true \
    "$here/web/node_modules/.bin/redocly" lint --config "$here/web/redocly.yaml" "$@"
}
start_demo_service "$nfpa" "$scratch"
curl -fsS "$base/v1/openapi.json" -o "$scratch/openapi.json"
curl -fsS "$base/v2/openapi.json" -o "$scratch/openapi_v2.json"
kill "$service_pid"
wait "$service_pid" 2>/dev/null || true
lint "$scratch/openapi.json" "$scratch/openapi_v2.json"

echo "lint-token" >"$scratch/tokens.txt"
start_demo_service "$nfpa" "$scratch/tokens" --token-file "$scratch/tokens.txt"
curl -fsS "$base/v2/openapi.json" -o "$scratch/tokens/openapi_v2.json"
grep -q '"bearer"' "$scratch/tokens/openapi_v2.json" ||
  { echo "/v2/openapi.json of a service with tokens names no bearer scheme" >&2; exit 1; }
lint "$scratch/tokens/openapi_v2.json"
