#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the layout: the
# program, its help file and sample TIDYLIST.INI, the manual page, the
# guides and the sample board; then starts the installed program.
# Usage: install_layout_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tidylist \
         share/tidylist/TIDYLIST.HLP \
         share/tidylist/TIDYLIST.INI \
         share/man/man1/tidylist.1.gz \
         share/doc/tidylist/README.md \
         share/doc/tidylist/migrating-from-dos.md \
         share/doc/tidylist/dos-mapping.md \
         share/doc/tidylist/examples/board/TIDYLIST.INI \
         share/doc/tidylist/examples/board/LISTS/NEWFILES.TXT; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/tidylist" ] || fail "bin/tidylist is not executable"
cmp -s "$prefix/share/tidylist/TIDYLIST.HLP" "$source/data/TIDYLIST.HLP" ||
  fail "the installed help file differs from data/TIDYLIST.HLP"
gzip -dc "$prefix/share/man/man1/tidylist.1.gz" | cmp -s - "$source/doc/tidylist.1" ||
  fail "the installed manual page differs from doc/tidylist.1"
# Every upload of the sample board arrives, byte for byte.
diff -r "$source/examples/board" "$prefix/share/doc/tidylist/examples/board" >/dev/null ||
  fail "the installed sample board differs from examples/board"
# Nothing but the program goes into bin/.
[ "$(ls "$prefix/bin")" = tidylist ] || fail "bin/ holds more than tidylist: $(ls "$prefix/bin")"

# The sample TIDYLIST.INI: the sixteen keys, each once, each below a remark
# (a remark holds no "=", or it would count as a key line).
ini=$prefix/share/tidylist/TIDYLIST.INI
keys=$(grep '=' "$ini" | cut -d= -f1 | LC_ALL=C sort | tr '\n' ' ')
[ "$keys" = "D DATE DIZ E FILTER GONE I ISO LIMIT MSG NODIZ R README S SKIPEXT SPEC " ] ||
  fail "the sample TIDYLIST.INI holds the keys '$keys'"
awk 'index($0, "=") && (NR == 1 || index(prev, "=") || prev == "") { bad = 1 }
     { prev = $0 } END { exit bad }' "$ini" || fail "a key of the sample TIDYLIST.INI has no remark"

# The installed program starts from anywhere and knows its version.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
out=$(cd / && "$prefix/bin/tidylist" --version)
version=$(sed -n 's/^project(tidylist VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$out" = "tidylist $version" ] || fail "--version printed '$out'"
"$prefix/bin/tidylist" --help | grep -q '^Usage: tidylist' || fail "--help prints no usage"

# Run from a copy of the installed sample board, the way the guide says.
board=$(mktemp -d)
trap 'rm -rf "$prefix" "$board"' EXIT
cp -r "$prefix/share/doc/tidylist/examples/board/." "$board/"
chmod -R u+w "$board"
status=0
(cd "$board" && TIDYLIST_DRIVE_C="$board" "$prefix/bin/tidylist" /NONE </dev/null >/dev/null 2>&1) ||
  status=$?
[ "$status" -eq 0 ] || fail "a run on the sample board ended with status $status"

# The menu needs a terminal: without one, status 2 and a word on standard error.
status=0
err=$(cd "$board" && TIDYLIST_DRIVE_C="$board" "$prefix/bin/tidylist" MENU </dev/null 2>&1 >/dev/null) ||
  status=$?
[ "$status" -eq 2 ] || fail "the menu without a terminal ended with status $status"
[ -n "$err" ] || fail "the menu without a terminal said nothing"
# The installed program finds its installed help file.
bash "$source/tests/app/install_help_check.sh" "$prefix/bin/tidylist"
echo "install layout OK"
