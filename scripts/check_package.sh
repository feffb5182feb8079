#!/usr/bin/env bash
# Checks the Debian package as a user gets it: unpacks it into a temporary root with dpkg -x,
# checks its fields and files, runs the installed programs with no display, and validates the
# desktop entry, AppStream data and manual pages with the distribution's own tools.
# Usage: scripts/check_package.sh [PACKAGE.deb]   (default: the one in build-package/)
set -euo pipefail
source "$(dirname "$0")/common.sh"
deb="${1:-$(ls "$QZ_ROOT"/build-package/*.deb)}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "check_package: ok   $*"; }
bad() { failed=$((failed + 1)); echo "check_package: FAIL $*"; }
check() {  # check DESCRIPTION COMMAND...
    local what="$1"; shift
    if "$@"; then ok "$what"; else bad "$what"; fi
}

dpkg -x "$deb" "$root"
field() { dpkg-deb -f "$deb" "$1"; }
version="$(field Version)"
echo "check_package: $(basename "$deb"): $(field Package) $version, Depends: $(field Depends)"

# The fields a user's package manager reads.
check "name and version" test "$(field Package)" = qz-motor-garage -a -n "$version"
check "maintainer, section, description" \
    test -n "$(field Maintainer)" -a -n "$(field Section)" -a -n "$(field Description)"
# The names alone, one a line: "libc6 (>= 2.35), libqt6core6 (>= 6.4.0) | x" gives libc6, libqt6core6, x.
depends="$(field Depends | sed -e 's/([^)]*)//g' -e 's/[,|]/\n/g' | tr -d ' ')"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    check "depends on $lib" grep -qxF "$lib" <<<"$depends"
done

# The file list: the programs, the assets where the installed program looks for them, the desktop
# entry, the icons, the AppStream data and the manual pages; nothing outside /usr.
share="$root/usr/share"
app_id=org.qzmotorgarage.QZMotorGarage
expected=(
    usr/bin/qz-motor-garage
    usr/bin/qz-ecu-sim
    usr/bin/qz-logger
    usr/bin/qz-tune
    usr/share/qz-motor-garage/qz-motor-cover.gif
    usr/share/qz-motor-garage/definitions/speeduino.ini
    usr/share/qz-motor-garage/definitions/LICENSE-speeduino-sample.txt
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    usr/share/icons/hicolor/scalable/apps/qz-motor-garage.svg
    usr/share/man/man1/qz-motor-garage.1
    usr/share/man/man1/qz-ecu-sim.1
    usr/share/man/man1/qz-logger.1
    usr/share/man/man1/qz-tune.1
)
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/qz-motor-garage.png")
done
for file in "${expected[@]}"; do check "has /$file" test -f "$root/$file"; done
check "only /usr" test "$(ls -A "$root")" = usr
check "no libraries, headers or test programs" test -z "$(cd "$root" && find . \
    \( -name '*.a' -o -name '*.h' -o -name '*test*' -o -name '*bench*' -o -name 'widget-shots' \
    -o -name 'fuzz_*' \) -print)"

png_size() {  # width x height from a PNG's header
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
for size in "${sizes[@]}"; do
    png="$share/icons/hicolor/${size}x${size}/apps/qz-motor-garage.png"
    [ -f "$png" ] && check "icon ${size}x${size} is that size" test "$(png_size "$png")" = "${size}x${size}"
done

# Every installed program is executable, finds its libraries and has a manual page.
for program in "$root"/usr/bin/*; do
    name="$(basename "$program")"
    check "$name is executable" test -x "$program"
    check "$name finds every library" test -z "$(ldd "$program" | grep 'not found' || true)"
    check "$name has a manual page" test -f "$share/man/man1/$name.1"
done

# The installed program answers with no display and no Qt platform chosen.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
garage="$root/usr/bin/qz-motor-garage"
check "qz-motor-garage --version" test "$("${no_display[@]}" "$garage" --version)" = "qz-motor-garage $version"
check "qz-motor-garage --help" grep -q "^Uso: qz-motor-garage" <<<"$("${no_display[@]}" "$garage" --help)"
status=0
QT_QPA_PLATFORM=offscreen "$garage" --no-such-option >/dev/null 2>&1 || status=$?
check "qz-motor-garage refuses an unknown option (status 2)" test "$status" = 2
check "qz-ecu-sim --help" grep -q "qz-ecu-sim" <<<"$("${no_display[@]}" "$root/usr/bin/qz-ecu-sim" --help)"

# The distribution's validators, and what the desktop entry points at.
desktop="$share/applications/$app_id.desktop"
check "desktop-file-validate" desktop-file-validate "$desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml"
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
check "desktop entry runs an installed program" test -x "$root/usr/bin/$exec_name"
check "desktop entry's icon is installed" test -f "$share/icons/hicolor/scalable/apps/$icon_name.svg"
check "metainfo launches the desktop entry" \
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "$share/metainfo/$app_id.metainfo.xml"
check "metainfo release is the package version" \
    grep -q "<release version=\"$version\"" "$share/metainfo/$app_id.metainfo.xml"
for page in "$share"/man/man1/*.1; do
    warnings="$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$page" 2>&1)"
    check "$(basename "$page") renders without warnings" test -z "$warnings"
    [ -z "$warnings" ] || echo "$warnings"
done

echo "check_package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
