#!/usr/bin/env bash
# Installs what the build, tests, benchmarks and fuzzers need on Debian/Ubuntu, and generates the
# es_ES.UTF-8 locale the locale tests run under. Does nothing when everything is already there.
#   scripts/setup.sh --windows   also the MinGW-w64 cross compiler and Wine (scripts/test.sh --windows)
set -euo pipefail

PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    fonts-liberation xvfb xauth x11-utils
    locales poppler-utils
    librsvg2-bin desktop-file-utils appstream dpkg-dev groff-base
    ccache qt6-translations-l10n
)
if [ "${1:-}" = "--windows" ]; then
    PACKAGES+=(g++-mingw-w64-x86-64-posix wine64)
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qiE '^es_ES\.utf-?8$'; then
    echo "setup: generating es_ES.UTF-8"
    if [ -f /etc/locale.gen ]; then
        as_root sed -i 's/^# *\(es_ES.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^es_ES.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
        as_root locale-gen >/dev/null
    else
        as_root localedef -i es_ES -f UTF-8 es_ES.UTF-8
    fi
fi
