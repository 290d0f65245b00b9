#!/usr/bin/env bash
# Builds tidylist and runs one batch on a copy of the sample board in
# examples/board: loads the board's key-word records (KEYWORDS.TXT) into its
# key-word table, runs, and shows the run's log, every listing the run
# changed and the files it moved into the Z-System file area. The build is
# quiet: its output goes to $BUILD/build.log, which is shown when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
mkdir -p "$BUILD"
build_log="$BUILD/build.log"
echo "Building tidylist in $BUILD (log: $build_log) ..."
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDYLIST_TESTS=OFF &&
       cmake --build "$BUILD" -j "$(nproc)" --target tidylist; } >"$build_log" 2>&1; then
  echo "The build failed; the end of $build_log:" >&2
  tail -n 40 "$build_log" >&2
  exit 1
fi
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
