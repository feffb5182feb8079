#!/usr/bin/env bash
# Builds Release and runs every benchmark; extra arguments go to Google Benchmark
# (for example --benchmark_filter=Parse or --benchmark_format=json).
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$QZ_ROOT/scripts/setup.sh" >&2
QZ_TARGETS=qz_bench qz_build "$QZ_ROOT/build-release" -DCMAKE_BUILD_TYPE=Release >&2
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec "$QZ_ROOT/build-release/bench/qz_bench" "$@"
