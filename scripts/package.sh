#!/usr/bin/env bash
# Builds the programs in Release (build-package/) and the Debian package from them.
#   scripts/package.sh          build-package/qz-motor-garage_<version>_<arch>.deb
#   scripts/package.sh --check  the same, then scripts/check_package.sh on it
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$QZ_ROOT/scripts/setup.sh"
dir="$QZ_ROOT/build-package"
qz_build "$dir" -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb="$(ls "$dir"/*.deb)"
echo "package: $deb"
if [ "${1:-}" = "--check" ]; then
    "$QZ_ROOT/scripts/check_package.sh" "$deb"
fi
