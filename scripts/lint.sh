#!/usr/bin/env bash
# The tree's own checks, over a configured build directory (default
# build-test, as scripts/test.sh leaves it):
#   - every C++ file is formatted as .clang-format says;
#   - clang-tidy finds nothing (.clang-tidy);
#   - the layout holds: one folder one library, no library over 30% of the
#     code, no include of a library that is not linked.
# Exits non-zero on the first check that fails, after printing its findings.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${BUILD:-build-test}}
JOBS=${JOBS:-$(nproc)}

echo "== clang-format"
unformatted=$(git ls-files '*.cc' '*.h' | xargs clang-format --dry-run 2>&1 | grep -E 'warning:' |
  cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "not formatted (run: git ls-files '*.cc' '*.h' | xargs clang-format -i):"
  echo "$unformatted"
  exit 1
fi

echo "== clang-tidy"
[ -f "$BUILD/compile_commands.json" ] || { echo "no $BUILD/compile_commands.json" >&2; exit 2; }
folders=$(git ls-files '*/CMakeLists.txt' | grep -vE '^(tests|bench|fuzz)/' | xargs -n1 dirname |
  sort -u | paste -sd'|')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run-clang-tidy -p "$BUILD" -j "$JOBS" -quiet "$PWD/($folders|tests|bench)/" >"$log" 2>&1 || true
if grep -qE '(warning|error):' "$log"; then
  grep -E '(warning|error):' -A3 "$log" | sed 's/\x1b\[[0-9;]*m//g'
  exit 1
fi

echo "== layout"
python3 scripts/check_layout.py "$BUILD"
