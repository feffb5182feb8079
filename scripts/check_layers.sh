#!/usr/bin/env bash
# Checks that no #include in src/ runs up a layer. Each folder has a place in the order below; a
# file may include headers of its own folder or of folders placed lower, never higher or beside.
# A file's place follows from its folder, so new files are covered without an edit here; a new
# top folder must be given its place first.
#   qz_core (pure C++, no Qt):  text < platform < definitions < telemetry, maps < logs < analysis
#                               < reports
#   qz_sim:                     simulator (above the core; nothing else includes it)
#   qz_link (Qt Core):          text/qt < telemetry/transport, maps/tune, dashboards
#   qz_ui (Qt Widgets):         widgets < reports/qt < workspace/common < workspace/session
#                               < the window's features (live, logs, maps, tune, dashboards,
#                               diagnosis; none includes another) < workspace/app
# Prints each offending line and exits 1 when there is one. Run by scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/src"

# "RANK GROUP LAYER" of a path under src/; the group is the folder whose files may include each
# other freely.
place_of() {
    case "$1" in
        text/qt/*) echo "7 text/qt link" ;;
        telemetry/transport/*) echo "8 telemetry/transport link" ;;
        maps/tune/*) echo "8 maps/tune link" ;;
        dashboards/*) echo "8 dashboards link" ;;
        reports/qt/*) echo "10 reports/qt ui" ;;
        widgets/*) echo "9 widgets ui" ;;
        workspace/common/*) echo "11 workspace/common ui" ;;
        workspace/session/*) echo "12 workspace/session ui" ;;
        workspace/live/*) echo "13 workspace/live ui" ;;
        workspace/logs/*) echo "13 workspace/logs ui" ;;
        workspace/maps/*) echo "13 workspace/maps ui" ;;
        workspace/tune/*) echo "13 workspace/tune ui" ;;
        workspace/dashboards/*) echo "13 workspace/dashboards ui" ;;
        workspace/diagnosis/*) echo "13 workspace/diagnosis ui" ;;
        workspace/app/*) echo "14 workspace/app ui" ;;
        simulator/*) echo "7 simulator sim" ;;
        text/*) echo "0 text core" ;;
        platform/*) echo "1 platform core" ;;
        definitions/*) echo "2 definitions core" ;;
        telemetry/*) echo "3 telemetry core" ;;
        maps/*) echo "3 maps core" ;;
        logs/*) echo "4 logs core" ;;
        analysis/*) echo "5 analysis core" ;;
        reports/*) echo "6 reports core" ;;
        *) echo "? ? ?" ;;
    esac
}

failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
    read -r rank group layer <<<"$(place_of "$file")"
    if [ "$rank" = "?" ]; then
        [ "$(dirname "$file")" = . ] || fail "src/$file: folder without a layer (give it one in scripts/check_layers.sh)"
        continue
    fi
    while IFS=: read -r line text; do
        if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            target="${BASH_REMATCH[1]}"
            [ -e "$target" ] || continue  # not one of the project's headers
            read -r to_rank to_group to_layer <<<"$(place_of "$target")"
            [ "$to_group" = "$group" ] && continue
            if [ "$to_layer" = sim ] || [ "$to_rank" = "?" ] || [ "$to_rank" -ge "$rank" ]; then
                fail "src/$file:$line: $group ($layer) includes \"$target\" ($to_group, $to_layer)"
            fi
        elif [ "$layer" = core ] || [ "$layer" = sim ]; then
            if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*|Qt[A-Za-z]*/[^\>]*)\> ]]; then
                fail "src/$file:$line: $group ($layer) includes the Qt header <${BASH_REMATCH[1]}>"
            fi
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0' | sort -z)

if [ "$failures" -gt 0 ]; then
    echo "check_layers: $failures include(s) run up a layer"
    exit 1
fi
echo "check_layers: every include stays at its layer or below"
