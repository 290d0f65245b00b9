#!/usr/bin/env bash
# Checks a built Debian package: its control fields, its file list, and,
# unpacked into a clean directory, the layout and the program in it.
# Usage: install_package_test.sh PACKAGE.deb SOURCE_DIR
set -euo pipefail
deb=$1
source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
field() { dpkg-deb -f "$deb" "$1"; }

version=$(sed -n 's/^project(tidylist VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$(field Package)" = tidylist ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | head -1 | grep -q 'bulletin-board' || fail "Description has no synopsis"
[ "$(field Description | wc -l)" -gt 3 ] || fail "Description has no long text"
[ "$(field Description | sed -n 2p)" != " $(field Description | sed -n 1p)" ] ||
  fail "the long description repeats the synopsis"

# Depends: the ZIP archivers and the libraries the program links.
depends=$(field Depends)
for dep in unzip zip libsqlite3 'libncursesw[0-9]' 'libssl[0-9]' libc6 'libstdc\+\+6'; do
  grep -Eq "(^|, )$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
recommends=$(field Recommends)
for rec in arj lhasa jlha-utils unar; do
  grep -Eq "(^|, )$rec(,|$| )" <<<"$recommends" || fail "Recommends lacks $rec: $recommends"
done

# The file list.
list=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
for f in /usr/bin/tidylist /usr/share/tidylist/TIDYLIST.HLP /usr/share/tidylist/TIDYLIST.INI \
         /usr/share/man/man1/tidylist.1.gz /usr/share/doc/tidylist/migrating-from-dos.md \
         /usr/share/doc/tidylist/examples/board/TIDYLIST.INI; do
  grep -qx "$f" <<<"$list" || fail "$f is not in the package"
done
# Only /usr, and nothing of a build or test tree.
! grep -v '^/usr\(/\|$\)' <<<"$list" | grep -qv '^/$' || fail "files outside /usr: $(grep -v '^/usr' <<<"$list")"
! grep -Eq '_tests$|/tests/|\.a$|\.o$|CMakeFiles|\.cmake$' <<<"$list" || fail "build or test files in the package"
# Owned by root, as every package file should be.
! dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -qv '^root/root$' || fail "files not owned by root"

# Unpacked into a clean directory: the program runs and is no sanitizer build.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
out=$("$root/usr/bin/tidylist" --version)
[ "$out" = "tidylist $version" ] || fail "--version printed '$out'"
! nm -D "$root/usr/bin/tidylist" 2>/dev/null | grep -q __asan_init || fail "the packaged program is a sanitizer build"
file "$root/usr/bin/tidylist" | grep -q 'stripped' && ! file "$root/usr/bin/tidylist" | grep -q 'not stripped' ||
  fail "the packaged program is not stripped"
gzip -t "$root/usr/share/man/man1/tidylist.1.gz" || fail "the manual page is no gzip file"
cmp -s "$root/usr/share/tidylist/TIDYLIST.HLP" "$source/data/TIDYLIST.HLP" ||
  fail "the packaged help file differs from data/TIDYLIST.HLP"
bash "$source/tests/app/install_help_check.sh" "$root/usr/bin/tidylist"
echo "package OK: $(basename "$deb")"
