#!/usr/bin/env bash
# The API explorer of nfpa serve in a real browser (Debian's chromium, driven by playwright-core):
# docs_browser.mjs says what it checks. The screenshot is left in SCRATCH/docs.png.
#   docs_browser.sh NFPA SCRATCH
set -euo pipefail
nfpa=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/serve_demo.sh"
start_demo_service "$nfpa" "$scratch"
node "$here/docs_browser.mjs" "$base" "$scratch"
