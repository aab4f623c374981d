#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing, so that
# running it again on a prepared machine changes nothing and needs no network.
#   scripts/bootstrap.sh [--fuzz] [--bench] [--web-checks] [--ha]
# --fuzz (or NFPA_FUZZ=1 in the environment) adds clang and its libFuzzer, for scripts/fuzz.sh.
# --bench (or NFPA_BENCH=1) adds valgrind, whose callgrind counts instructions for
# scripts/bench.sh, and wrk and curl, which load the service for scripts/serve_bench.sh.
# --web-checks (or NFPA_WEB_CHECKS=1) adds what the checks of the service's description and
# API explorer run with (tests/service/*.sh): chromium and curl, and the npm packages of
# tests/service/web.
# --ha (or NFPA_HA=1) adds what the high-availability pair of scripts/ha.sh runs on:
# pg_auto_failover (its monitor and keeper, pg_autoctl, for PostgreSQL 15) and HAProxy, which
# the failover test puts in front of two copies of the service.
#
# The API explorer's files, which the build embeds, come from the npm registry: npm ci installs
# web/package-lock.json into web/node_modules when that folder is missing or older than the
# lock. The pinned npm packages run on Node.js 18 as well, the version of Debian's nodejs, which
# is installed only when there is no npm at all.
set -euo pipefail

fuzz=${NFPA_FUZZ:-0}
bench=${NFPA_BENCH:-0}
web_checks=${NFPA_WEB_CHECKS:-0}
ha=${NFPA_HA:-0}
for arg in "$@"; do
  case "$arg" in
    --fuzz) fuzz=1 ;;
    --bench) bench=1 ;;
    --web-checks) web_checks=1 ;;
    --ha) ha=1 ;;
    *)
      echo "bootstrap: unknown option $arg" \
        "(usage: bootstrap.sh [--fuzz] [--bench] [--web-checks] [--ha])" >&2
      exit 2
      ;;
  esac
done

packages=(
  build-essential cmake pkg-config
  libsqlite3-dev
  nlohmann-json3-dev libsimdjson-dev libcli11-dev libfmt-dev libutfcpp-dev
  # The HTTP service: Boost.Beast, which reads its requests, cpp-httplib, the tests' client, its
  # metrics, and libcrypto for its bearer tokens.
  libboost1.81-dev libcpp-httplib-dev prometheus-cpp-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format
  # The tool's manual page is made from its --help; cpack's Debian package states the shared
  # libraries it depends on through dpkg-shlibdeps.
  help2man dpkg-dev
  locales  # locale sources, from which pt_BR.UTF-8 is generated below
  # The scripts' helpers (bench.sh, serve_bench.sh, test.sh) and the installed tree's checks.
  python3
  # The server edition: PostgreSQL 15 (scripts/postgres.sh runs a throwaway cluster for the
  # tests) reached through ODBC.
  postgresql-15 odbc-postgresql unixodbc unixodbc-dev
)
if [[ "$fuzz" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [[ "$bench" == 1 ]]; then
  packages+=(valgrind wrk curl)
fi
if [[ "$web_checks" == 1 ]]; then
  packages+=(chromium curl)
fi
if [[ "$ha" == 1 ]]; then
  packages+=(postgresql-15-auto-failover pg-auto-failover-cli haproxy curl)
fi
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "bootstrap: all packages present"
fi

# A locale whose decimal separator is a comma, for the tests of the tool's separator taken
# from the environment: generated once, when the system has none by that name (locale -a
# lists pt_BR.UTF-8 as pt_BR.utf8).
locales=$(locale -a 2>/dev/null || true)
if ! grep -qix 'pt_BR\.utf-\?8' <<<"$locales"; then
  echo "bootstrap: generating the locale pt_BR.UTF-8"
  "${sudo_cmd[@]}" localedef -i pt_BR -f UTF-8 pt_BR.UTF-8
fi

# npm packages: installed from the lock exactly, without their install scripts (none of those
# the project uses needs one; some only report usage).
npm_install() {
  local dir=$1
  if [[ ! -d "$dir/node_modules" || "$dir/package-lock.json" -nt "$dir/node_modules" ]]; then
    echo "bootstrap: npm ci in $dir"
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund)
    touch "$dir/node_modules"
  fi
}
root=$(cd "$(dirname "$0")/.." && pwd)
npm_install "$root/web"
if [[ "$web_checks" == 1 ]]; then
  npm_install "$root/tests/service/web"
fi
