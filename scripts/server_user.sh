# Sourced by the scripts that run PostgreSQL servers (postgres.sh, ha.sh): the servers refuse to
# run as root. Run as root (as CI does), they belong to and run as an unprivileged system user:
# `postgres` when it exists, otherwise `nfpa-pg`, created on the spot. Run as anyone else, they
# run as the caller.

# The command prefix that runs a command as the server user; empty when that is the caller.
run_as=()

# The user the servers run as.
server_user() {
  if [[ $(id -u) -ne 0 ]]; then
    id -un
    return
  fi
  if id -u postgres >/dev/null 2>&1; then
    echo postgres
    return
  fi
  if ! id -u nfpa-pg >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin nfpa-pg \
      >/dev/null 2>&1 || id -u nfpa-pg >/dev/null 2>&1 ||
      { echo "${0##*/}: cannot create the system user nfpa-pg" >&2; exit 1; }
  fi
  echo nfpa-pg
}

# Sets run_as for `user`, when the caller is root and the user is another.
setup_run_as() {
  local user=$1
  if [[ $(id -u) -eq 0 && "$user" != root ]]; then
    if command -v runuser >/dev/null 2>&1; then
      run_as=(runuser -u "$user" --)
    else
      run_as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups --)
    fi
  fi
}

# Whether nothing answers on the loopback port; bash's /dev/tcp is enough and needs no tool.
port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
