#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 20) on a copy of its
# seed corpus. Fails on the first crash, leak or input slower than a second.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$QZ_ROOT/scripts/setup.sh"
seconds="${1:-20}"
dir="$QZ_ROOT/build-fuzz"
CC=clang CXX=clang++ qz_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for target in "$dir"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name="$(basename "$target")"
    corpus="$work/$name"
    mkdir -p "$corpus"
    if [ -d "$QZ_ROOT/fuzz/corpus/$name" ]; then cp -r "$QZ_ROOT/fuzz/corpus/$name/." "$corpus/"; fi
    args=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=65536
          -print_final_stats=0 -artifact_prefix="$work/$name-")
    if [ -f "$QZ_ROOT/fuzz/$name.dict" ]; then args+=(-dict="$QZ_ROOT/fuzz/$name.dict"); fi
    echo "fuzz: $name for ${seconds}s"
    if ! (cd "$work" && "$target" "${args[@]}" "$corpus" >"$work/$name.log" 2>&1); then
        echo "fuzz: $name FAILED"; tail -n 60 "$work/$name.log"
        mkdir -p "$QZ_ROOT/fuzz/findings/$name"
        cp "$work/$name-"* "$QZ_ROOT/fuzz/findings/$name/" 2>/dev/null || true
        status=1
    else
        grep -E '^(#[0-9]+\s+DONE|Done)' "$work/$name.log" | tail -n 1 || true
    fi
done
exit $status
