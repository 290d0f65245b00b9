#!/usr/bin/env bash
# Builds tidylist and runs one batch on a copy of the sample board in
# examples/board: loads the board's key-word records (KEYWORDS.TXT) into its
# key-word table, runs, and shows the run's log, every listing the run
# changed and the files it moved into the Z-System file area.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDYLIST_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)" --target tidylist
program="$PWD/$BUILD/tidylist"
source_board="$PWD/examples/board"
board=$(mktemp -d)
cp -r "$source_board/." "$board/"
echo "Sample board copied to $board"
cd "$board"
export TIDYLIST_DRIVE_C="$board"

echo "--- tidylist --load-keywords KEYWORDS.TXT"
"$program" --load-keywords KEYWORDS.TXT
echo "--- tidylist /NONE (the log of the run)"
"$program" /NONE 2>&1 || status=$?

for listing in LISTS/*; do
  if ! cmp -s "$listing" "$source_board/$listing"; then
    echo "--- $listing (changed by the run)"
    cat "$listing"
  fi
done
echo "--- ZSYSTEM (the file area the key words moved uploads into)"
ls -l ZSYSTEM
exit "${status:-0}"
