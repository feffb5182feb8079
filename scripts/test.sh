#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   scripts/test.sh             the normal build (build/)
#   scripts/test.sh --sanitize  the same tests with AddressSanitizer + UBSan (build-sanitize/)
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$QZ_ROOT/scripts/setup.sh"

dir="$QZ_ROOT/build"
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
    dir="$QZ_ROOT/build-sanitize"
    opts=(-DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_BUILD_BENCH=OFF)
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
    export LSAN_OPTIONS="suppressions=$QZ_ROOT/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
qz_build "$dir" "${opts[@]}"
cd "$dir"
ctest --output-on-failure -j "$QZ_JOBS" --timeout 300
