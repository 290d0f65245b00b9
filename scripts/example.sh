#!/usr/bin/env bash
# Builds tidylist and runs one batch on a copy of the sample board in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDYLIST_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)" --target tidylist
board=$(mktemp -d)
cp -r examples/board/. "$board/"
echo "Sample board copied to $board"
(cd "$board" && TIDYLIST_DRIVE_C="$board" "$OLDPWD/$BUILD/tidylist" /NONE) || status=$?
echo "--- export listing ($board/LISTS/NEWFILES.TXT) ---"
cat "$board/LISTS/NEWFILES.TXT" 2>/dev/null || true
exit "${status:-0}"
