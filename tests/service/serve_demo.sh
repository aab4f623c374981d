# Sourced by the checks of this folder: checks that their tools are installed, empties SCRATCH,
# starts `nfpa serve` on a free loopback port in the background and sets `base` to its address
# (http://127.0.0.1:PORT), read from the first line the service prints. The service is stopped
# when the calling script exits, however it exits. Further arguments are the service's own
# options.
#   start_demo_service NFPA SCRATCH [OPTION...]       nfpa serve --demo
#   start_service ENGINE NFPA SCRATCH [OPTION...]     ENGINE demo: the same; ENGINE server: the
#                                                     demo data in a database of its own on the
#                                                     server NFPA_TEST_SERVER names
start_demo_service() {
  local nfpa=$1 scratch=$2
  shift 2
  prepare_scratch "$scratch"
  trap stop_service EXIT
  serve_in_background "$nfpa" "$scratch" --demo "$@"
}

start_service() {
  local engine=$1
  shift
  case "$engine" in
    demo) start_demo_service "$@" ;;
    server) start_server_service "$@" ;;
    *)
      echo "unknown engine $engine: demo or server" >&2
      exit 2
      ;;
  esac
}

# A fresh database on the test server (NFPA_TEST_SERVER, a connection string of its postgres
# database), built by `nfpa init --demo` and served with the demo's decimal comma; it is dropped
# when the calling script exits, after the service has stopped.
start_server_service() {
  local nfpa=$1 scratch=$2
  shift 2
  if [[ -z "${NFPA_TEST_SERVER:-}" ]]; then
    echo "NFPA_TEST_SERVER names no server to build the demo database on" >&2
    exit 1
  fi
  prepare_scratch "$scratch"
  # psql reaches the server as the connection string says, where PG* do not say otherwise.
  export PGHOST=${PGHOST:-$(connection_field Server)} PGPORT=${PGPORT:-$(connection_field Port)}
  export PGUSER=${PGUSER:-$(connection_field UID)}
  export PGPASSWORD=${PGPASSWORD:-$(connection_field PWD)}
  # Named as the tests' own databases are, nfpa_t and the process id.
  server_database="nfpa_t$$_service"
  trap 'stop_service; drop_server_database' EXIT
  psql -X -q -d postgres -v ON_ERROR_STOP=1 \
    -c "DROP DATABASE IF EXISTS $server_database WITH (FORCE)" \
    -c "CREATE DATABASE $server_database" >"$scratch/createdb.log" 2>&1 || {
    cat "$scratch/createdb.log" >&2
    exit 1
  }
  local connection
  connection="$(connection_without_database)Database=$server_database;"
  if ! "$nfpa" init --connection "$connection" --demo >"$scratch/init.log" 2>&1; then
    echo "nfpa init did not build the demo database:" >&2
    cat "$scratch/init.log" >&2
    exit 1
  fi
  serve_in_background "$nfpa" "$scratch" --connection "$connection" --decimal-separator , "$@"
}

# A field of NFPA_TEST_SERVER (NAME=VALUE;...), its name in any case.
connection_field() {
  local field name fields
  IFS=';' read -ra fields <<<"$NFPA_TEST_SERVER"
  for field in "${fields[@]}"; do
    name=${field%%=*}
    if [[ "${name,,}" == "${1,,}" ]]; then
      echo "${field#*=}"
      return
    fi
  done
}

# NFPA_TEST_SERVER without its Database field, ending with ';'.
connection_without_database() {
  local field name fields out=""
  IFS=';' read -ra fields <<<"$NFPA_TEST_SERVER"
  for field in "${fields[@]}"; do
    name=${field%%=*}
    [[ -z "$field" || "${name,,}" == database ]] || out+="$field;"
  done
  echo "$out"
}

drop_server_database() {
  psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $server_database WITH (FORCE)" >/dev/null ||
    echo "could not drop $server_database" >&2
}

prepare_scratch() {
  require_web_checks "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  rm -rf "$1"
  mkdir -p "$1"
}

stop_service() {
  if [[ -n "${service_pid:-}" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}

#   serve_in_background NFPA SCRATCH [OPTION...]
serve_in_background() {
  local nfpa=$1 scratch=$2 line
  shift 2
  mkfifo "$scratch/serve.stdout"
  "$nfpa" serve --listen 127.0.0.1:0 "$@" >"$scratch/serve.stdout" 2>"$scratch/serve.log" &
  service_pid=$!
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
