#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer and UBSan) and runs every test.
# Under CI (CI=true) compiler warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-test}
JOBS=${JOBS:-$(nproc)}
WERROR=OFF
[ "${CI:-}" = true ] && WERROR=ON
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DTIDYLIST_SANITIZE=ON -DTIDYLIST_WERROR="$WERROR"
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure
