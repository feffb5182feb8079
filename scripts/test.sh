#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   scripts/test.sh             the include check (scripts/check_layers.sh), the normal build (build/)
#   scripts/test.sh --sanitize  the same tests with AddressSanitizer + UBSan (build-sanitize/)
#   scripts/test.sh --tsan      the link and window tests under ThreadSanitizer (build-tsan/)
#   scripts/test.sh --windows   core_tests cross-built with MinGW-w64, run under Wine (build-windows/)
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "${1:-}" = "--windows" ]; then
    "$QZ_ROOT/scripts/setup.sh" --windows
    started=$SECONDS
    dir="$QZ_ROOT/build-windows"
    QZ_TARGETS="core_tests qz_sim" qz_build "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$QZ_ROOT/cmake/mingw-w64-x86_64.cmake"
    built=$SECONDS
    # Headless Wine in a fresh prefix of its own: no display, no Mono or Gecko to offer, no menus.
    unset DISPLAY WAYLAND_DISPLAY
    export WINEPREFIX="$dir/wine-prefix" WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # Debian's wine64 package puts the loader outside PATH.
    wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
    wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"
    rm -rf "$WINEPREFIX"
    trap '"$wineserver" -k 2>/dev/null || true' EXIT
    # Time limits so that a stuck Wine fails the step instead of eating the CI budget.
    timeout 600 "$wine" wineboot -i >/dev/null 2>&1
    cd "$dir"
    timeout 300 "$wine" tests/core_tests.exe --gtest_brief=1
    # Once more under a Spanish user locale, where a decimal comma would show.
    LC_ALL=es_ES.UTF-8 timeout 300 "$wine" tests/core_tests.exe --gtest_brief=1
    echo "windows: build $((built - started)) s, Wine $((SECONDS - built)) s"
    exit 0
fi

"$QZ_ROOT/scripts/setup.sh"

if [ "${1:-}" = "--tsan" ]; then
    # Only the tests where a second thread runs: the reader thread of the link, and the window
    # that receives its samples. Qt's own libraries are not instrumented; tests/tsan.supp lists
    # the reports inside them that are silenced, and prints which ones were used.
    dir="$QZ_ROOT/build-tsan"
    QZ_TARGETS="link_tests ui_tests" qz_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQZ_TSAN=ON -DQZ_BUILD_BENCH=OFF
    export TSAN_OPTIONS="suppressions=$QZ_ROOT/tests/tsan.supp:print_suppressions=1:second_deadlock_stack=1"
    "$dir/tests/link_tests"
    QT_QPA_PLATFORM=offscreen "$dir/tests/ui_tests"
    exit 0
fi

# No include may run up a layer; cheap, so it goes first.
"$QZ_ROOT/scripts/check_layers.sh"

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
exclude=()
# The whole suites again under a Spanish locale prove number forms, which the normal build already
# does; under the sanitizers they would only double the longest part of the run.
if [ "${1:-}" = "--sanitize" ]; then exclude=(-E '_under_es_ES$'); fi
ctest --output-on-failure -j "$QZ_JOBS" --timeout 300 "${exclude[@]}"
