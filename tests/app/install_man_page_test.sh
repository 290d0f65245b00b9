#!/usr/bin/env bash
# The manual page renders without a single warning, and describes every key
# of the sample TIDYLIST.INI and every exit status.
# Usage: install_man_page_test.sh SOURCE_DIR   (exit 77: man is missing)
set -euo pipefail
source=$1
page=$source/doc/tidylist.1
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v man >/dev/null || { echo "man is not installed: skipped"; exit 77; }

warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "warnings while rendering the manual page:
$warnings"

text=$(MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION CONFIGURATION "EXIT STATUS" FILES ENVIRONMENT; do
  grep -q "^$section" <<<"$text" || fail "no $section section"
done
# The sixteen keys, each as a tagged paragraph "KEY=value".
keys=$(grep '=' "$source/data/TIDYLIST.INI" | cut -d= -f1)
[ "$(wc -l <<<"$keys")" -eq 16 ] || fail "the sample TIDYLIST.INI does not hold 16 keys"
for key in $keys; do
  grep -Eq "^       $key=" <<<"$text" || fail "key $key is not described"
done
for status in 0 1 2; do
  grep -Eq "^       $status +[A-Z]" <<<"$text" || fail "exit status $status is not described"
done
for word in /NONE --help --version --log=json COMSPEC TIDYLIST_DRIVE_A ZEVUZOVE TIDYLIST.HLP Ctrl-B; do
  grep -q -- "$word" <<<"$text" || fail "$word is not mentioned"
done
echo "manual page OK"
