#!/usr/bin/env bash
# Builds the Debian package: a Release build without tests or benchmarks,
# installed under /usr, packed by CPack. Prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-package}
JOBS=${JOBS:-$(nproc)}
# The "package" configuration of CMakePresets.json.
cmake --preset package -B "$BUILD" >/dev/null
mkdir -p "$BUILD"
log=$BUILD/package.log
# The build's output goes to a log, shown only when something fails.
if ! { cmake --build "$BUILD" -j "$JOBS" --target tidylist tidylist_man_page &&
       rm -f "$BUILD"/tidylist_*.deb &&
       (cd "$BUILD" && cpack -G DEB); } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
ls "$PWD/$BUILD"/tidylist_*.deb
