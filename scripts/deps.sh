#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config libgtest-dev libgmock-dev \
  libsqlite3-dev sqlite3 libncurses-dev libarchive-dev zlib1g-dev \
  unzip zip arj lhasa unar jlha-utils arc \
  faketime tmux man-db groff-base file dpkg-dev strace \
  libbenchmark-dev clang libclang-rt-14-dev clang-format clang-tidy python3
