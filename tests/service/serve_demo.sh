# Sourced by the checks of this folder: checks that their tools are installed, empties SCRATCH,
# starts `nfpa serve --demo` on a free loopback port in the background and sets `base` to its
# address (http://127.0.0.1:PORT), read from the first line the service prints. The service is
# stopped when the calling script exits, however it exits. Further arguments are the service's
# own options.
#   start_demo_service NFPA SCRATCH [OPTION...]
start_demo_service() {
  local nfpa=$1 scratch=$2 line
  shift 2
  require_web_checks "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  mkfifo "$scratch/serve.stdout"
  "$nfpa" serve --demo --listen 127.0.0.1:0 "$@" >"$scratch/serve.stdout" 2>"$scratch/serve.log" &
  service_pid=$!
  trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
  # Opening the pipe waits for the service to open it; the first read, for its first line (or
  # its end, when the service stops before it listens).
  exec 3<"$scratch/serve.stdout"
  if ! read -r line <&3; then
    echo "nfpa serve did not start:" >&2
    cat "$scratch/serve.log" >&2
    exit 1
  fi
  # Whatever else it prints is read, so that it never waits on a full pipe.
  cat <&3 >"$scratch/serve.out" &
  exec 3<&-
  case "$line" in
    "nfpa serve: listening on http://127.0.0.1:"[0-9]*) base=${line#nfpa serve: listening on } ;;
    *)
      echo "unexpected first line from nfpa serve: $line" >&2
      exit 1
      ;;
  esac
}

# The npm packages of tests/service/web, which scripts/bootstrap.sh --web-checks installs.
require_web_checks() {
  local here=$1
  if [[ ! -d "$here/web/node_modules" ]] || ! command -v curl >/dev/null ||
    [[ ! -x /usr/bin/chromium ]]; then
    echo "the web checks' tools are missing: run scripts/bootstrap.sh --web-checks" >&2
    exit 1
  fi
}
