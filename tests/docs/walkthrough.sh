#!/usr/bin/env bash
# docs/walkthrough.md as a newcomer pastes it: its shell blocks, in order, in one shell, each
# command as typed. Fails on the first command that fails (set -e, and -o pipefail), naming its
# block, and when the page holds no block to run.
#   walkthrough.sh NFPA_TOOL SOURCE_DIR WORK_DIR
#
# Which blocks run:
#   ```sh            runs: a fence whose language is exactly "sh";
#   ```text, ```console, a bare ``` and any other language
#                    do not: illustrations, output, configuration;
#   <!-- not run --> on the last non-blank line before a ```sh fence: that block does not run
#                    (a command that needs a database server, or a service left running).
# The blocks run in WORK_DIR/run, which stands for the root of the source tree: the example
# declaration is at tools/nfpa/examples/ there, and NFPA_TOOL's folder is first on the PATH.
# TMPDIR is WORK_DIR/tmp, so that the scratch folders the blocks make (mktemp -d) go with it.
set -euo pipefail
tool=$1 source=$2 work=$3
page=$source/docs/walkthrough.md

fail() {
  echo "docs.walkthrough: $*" >&2
  exit 1
}

[[ -x "$tool" ]] || fail "no tool at $tool"
[[ -f "$page" ]] || fail "no page at $page"
rm -rf "$work" && mkdir -p "$work/run/tools/nfpa" "$work/tmp"
ln -s "$source/tools/nfpa/examples" "$work/run/tools/nfpa/examples"

# The blocks, each preceded by a line that names it for the failure message.
awk -v page="docs/walkthrough.md" '
  function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
  inblock && /^```[ \t]*$/ { inblock = 0; last = "```"; next }
  inblock { if (run) print; next }
  /^```/ {
    inblock = 1
    fenced = NR
    run = ($0 ~ /^```sh[ \t]*$/) && last != "<!-- not run -->"
    if (run) printf "block=\"%d, %s line %d\"\n", ++blocks, page, NR
    last = "```"
    next
  }
  trim($0) != "" { last = trim($0) }
  END {
    if (inblock) { printf "the block of line %d is never closed\n", fenced > "/dev/stderr"; exit 1 }
    printf "%d\n", blocks > "/dev/stderr"
  }
' "$page" >"$work/blocks.sh" 2>"$work/count" || fail "$(cat "$work/count")"
count=$(cat "$work/count")
((count > 0)) || fail "no \`\`\`sh block in docs/walkthrough.md"

cd "$work/run"
export PATH="$(dirname "$tool"):$PATH" TMPDIR="$work/tmp"
[[ "$(command -v nfpa)" == "$tool" ]] || fail "nfpa on the PATH is $(command -v nfpa), not $tool"
# One shell, as in a terminal; the ERR trap names the block of the command that failed.
bash -c 'set -eEo pipefail
  block=
  trap '\''echo "docs.walkthrough: block $block failed (exit status $?)" >&2'\'' ERR
  . "$1"' walkthrough "$work/blocks.sh"
echo "docs.walkthrough: $count blocks ran"
