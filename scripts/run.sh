#!/usr/bin/env bash
# Installs what is missing, builds the workstation and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$QZ_ROOT/scripts/setup.sh"
QZ_TARGETS=qz-motor-garage qz_build "$QZ_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$QZ_ROOT/build/qz-motor-garage"
