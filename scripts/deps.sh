#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Quiet: apt's output goes to a log, which is shown when it fails.
log=$(mktemp -t tidylist-deps.XXXXXX)
fail() {
  echo "Installing the packages failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}
echo "Installing the Debian packages tidylist needs (log: $log) ..."
$SUDO apt-get update >>"$log" 2>&1 || fail
$SUDO apt-get install -y --no-install-recommends >>"$log" 2>&1 \
  build-essential cmake pkg-config libgtest-dev libgmock-dev \
  libsqlite3-dev sqlite3 libncurses-dev libarchive-dev libssl-dev zlib1g-dev \
  unzip zip arj lhasa unar jlha-utils arc \
  faketime tmux man-db groff-base file dpkg-dev strace \
  libbenchmark-dev clang libclang-rt-14-dev clang-format clang-tidy python3 || fail
