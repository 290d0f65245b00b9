#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer and UBSan) and runs every test.
# Under CI (CI=true) compiler warnings are errors.
#
# The output is short: a progress line for the build and one for the tests
# (counting on a terminal), every failure in full, then ctest's closing
# count ("100% tests passed, 0 tests failed out of N"). The whole build and
# test output is kept in $BUILD/build.log and $BUILD/test.log.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-test}
JOBS=${JOBS:-$(nproc)}
# The configurations are CMakePresets.json's: "ci" is "test" with warnings
# as errors.
PRESET=test
[ "${CI:-}" = true ] && PRESET=ci
mkdir -p "$BUILD"
build_log="$BUILD/build.log"
test_log="$BUILD/test.log"

echo "Building the tests in $BUILD (log: $build_log) ..."
if ! { cmake --preset "$PRESET" -B "$BUILD" && cmake --build "$BUILD" -j "$JOBS"; } \
    >"$build_log" 2>&1; then
  echo "The build failed; its messages, without the progress lines of $build_log:" >&2
  grep -Ev '^\[ *[0-9]+%\] (Building|Linking|Built target|Generating)|^-- |^Consolidate compiler' \
    "$build_log" >&2 || true
  exit 1
fi
# Warnings are shown even when they are no errors.
if grep -q 'warning:' "$build_log"; then
  echo "The build gave warnings:"
  grep -A3 'warning:' "$build_log" || true
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
echo "Running the tests (log: $test_log) ..."
# Each finished test is counted on a terminal, in place; a passing test's
# lines stay in the log only.
progress() {
  local line done=0 total="" passed='^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$'
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$test_log"
    if [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test ]]; then
      done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      [ -t 1 ] && printf '\r  %s of %s tests done' "$done" "$total"
      [[ $line =~ $passed ]] && continue
      # The dots that pad a test's name to ctest's widest one go.
      [[ $line =~ ^(.*Test\ +#[0-9]+:\ [^ ]+)\ \.+\ *(.*)$ ]] &&
        line="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
    fi
    [[ $line =~ ^\ *Start\ +[0-9]+: ]] && continue
    [[ $line =~ ^(Test\ project\ |Internal\ ctest\ changing) ]] && continue
    [ -z "$line" ] && [ "$done" = 0 ] && continue
    [ -t 1 ] && [ -n "$total" ] && printf '\r%*s\r' 40 ''
    printf '%s\n' "$line"
  done
  [ -t 1 ] && [ -n "$total" ] && printf '\r%*s\r' 40 ''
  return 0
}
: >"$test_log"
set +e
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure 2>&1 | progress
status=${PIPESTATUS[0]}
set -e
exit "$status"
