#!/usr/bin/env bash
# The manual page as the build makes it (nfpa.1.gz): a section for every command the tool has,
# naming every option and argument that command's --help lists, with its exit status and an
# example that runs it; and every option of the tool itself. The commands and options are read
# from the tool's own --help, so that one the page lacks fails here.
#   manual_page.sh NFPA_EXECUTABLE MANUAL_PAGE
set -uo pipefail
nfpa=$1 page=$2
fail() {
  echo "FAILED: $*"
  exit 1
}

# The page's text with roff's font changes and escapes taken out.
text=$(gzip -dc "$page" | sed -e 's/\\f(..//g' -e 's/\\f[BIRP]//g' -e 's/\\[,/]//g' \
  -e 's/\\-/-/g') || fail "cannot read $page"

# section TITLE: the lines of the page's section ".SH TITLE" (or ".SH "TITLE""), up to the next.
section() {
  awk -v title="$1" '/^\.SH / { name = $0; sub(/^\.SH +"?/, "", name); sub(/"$/, "", name);
                                inside = (name == title); next }
                     inside' <<<"$text"
}
# names HELP HEADING: the names of the entries under "HEADING:" in a --help text, one a line
# ("-h,--help" gives -h and --help).
names() {
  awk -v heading="$2:" '$0 == heading { inside = 1; next }
                        /^$/ || /^[^ ]/ { inside = 0 }
                        inside && /^  [^ ]/ { print $1 }' <<<"$1" | tr ',' '\n'
}
# names_in SECTION NAME...: each NAME stands in SECTION as a word of its own.
names_in() {
  local where=$1 body=$2 name
  shift 2
  for name in "$@"; do
    grep -qE -- "(^|[^-[:alnum:]_])${name}([^-[:alnum:]_]|\$)" <<<"$body" ||
      fail "$where does not name $name"
  done
}

help=$("$nfpa" --help) || fail "nfpa --help"
mapfile -t commands < <(names "$help" Subcommands)
((${#commands[@]} >= 5)) || fail "nfpa --help lists the commands ${commands[*]}"
mapfile -t options < <(names "$help" Options)
names_in "the section OPTIONS" "$(section OPTIONS)" "${options[@]}" "${commands[@]}"

sections=$(grep -c '^\.SH "NFPA ' <<<"$text")
[[ "$sections" == "${#commands[@]}" ]] ||
  fail "$sections sections of commands for the ${#commands[@]} commands ${commands[*]}"
for command in "${commands[@]}"; do
  body=$(section "NFPA ${command^^}")
  [[ -n "$body" ]] || fail "no section NFPA ${command^^}"
  command_help=$("$nfpa" "$command" --help) || fail "nfpa $command --help"
  mapfile -t entries < <(names "$command_help" Options; names "$command_help" Positionals)
  ((${#entries[@]} > 0)) || fail "nfpa $command --help lists no option"
  names_in "the section of nfpa $command" "$body" "${entries[@]}"
  grep -q '^Exit status: [0-9]' <<<"$body" || fail "nfpa $command: no exit status"
  grep -q '^Example:' <<<"$body" || fail "nfpa $command: no example"
  grep -q "^\\\$ .*nfpa $command" <<<"$body" || fail "nfpa $command: no example that runs it"
done
echo "manual page: ${#commands[@]} commands (${commands[*]}), each with its options, exit status" \
  "and example"
