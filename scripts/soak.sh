#!/usr/bin/env bash
# A long run of the link. The bench simulator streams 500 lines a second, one in twenty damaged,
# into a pseudo-terminal for MINUTES (default 1); qz-soak reads it through the window's transport
# and sample buffer. Prints the receiving side's memory (at start, once the buffer is full, at the
# end, and the largest) and processor time, and the lines sent against the samples received.
# Fails when a single intact line did not arrive.
#   scripts/soak.sh [MINUTES]
set -euo pipefail
source "$(dirname "$0")/common.sh"

minutes="${1:-1}"
if ! [[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
    echo "usage: scripts/soak.sh [MINUTES]" >&2
    exit 2
fi
seconds="$(awk -v m="$minutes" 'BEGIN { print m * 60 }')"
rate=500
faults=0.05
seed=1

dir="$QZ_ROOT/build"
QZ_TARGETS="qz-ecu-sim qz-soak" qz_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo

work="$(mktemp -d)"
sim=""
soak=""
cleanup() {
    [ -n "$soak" ] && kill "$soak" 2>/dev/null || true
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$dir/qz-ecu-sim" --pty --rate "$rate" --faults "$faults" --seed "$seed" --duration "$seconds" \
    >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
port=""
for _ in $(seq 200); do
    port="$(head -n 1 "$work/sim.out" 2>/dev/null || true)"
    [ -n "$port" ] && break
    sleep 0.05
done
if [ -z "$port" ]; then
    echo "soak: the simulator gave no port"; cat "$work/sim.err"; exit 1
fi
# The simulator keeps what it writes until a reader comes, for two seconds: start reading at once.
timeout --signal=TERM "$(awk -v s="$seconds" 'BEGIN { print int(s) + 60 }')" \
    "$dir/qz-soak" "$port" >"$work/soak.out" 2>"$work/soak.err" &
soak=$!
echo "soak: ${minutes} min at ${rate} lines/s, ${faults} of the lines damaged, seed ${seed}, port ${port}"

sim_status=0
wait "$sim" || sim_status=$?
sim=""
soak_status=0
wait "$soak" || soak_status=$?
soak=""

figure() { awk -v k="$1" '$1 == k { print $2 }' "$work/soak.out"; }
summary="$(grep -E 'líneas enviadas' "$work/sim.err" | tail -n 1 || true)"
sent="$(sed -E 's/.* ([0-9]+) líneas enviadas.*/\1/' <<<"$summary")"
damaged="$(sed -E 's/.* ([0-9]+) con fallos.*/\1/' <<<"$summary")"
received="$(figure samples_received)"
cpu="$(figure cpu_seconds)"

echo "soak: RSS at start $(figure rss_start_kib) KiB, with the buffer full $(figure rss_warm_kib) KiB," \
     "at the end $(figure rss_end_kib) KiB, largest $(figure rss_peak_kib) KiB"
echo "soak: CPU time ${cpu:-?} s over ${seconds} s" \
     "($(awk -v c="${cpu:-0}" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * c / s }') % of one core)"
if [ "$sim_status" -ne 0 ] || [ "$soak_status" -ne 0 ] || [ -z "$summary" ] || [ -z "$received" ]; then
    echo "soak: FAILED (simulator status $sim_status, reader status $soak_status)"
    cat "$work/sim.err" "$work/soak.err"
    exit 1
fi
intact=$((sent - damaged))
echo "soak: lines sent $sent ($damaged damaged, $intact intact), samples received $received"
# The simulator drops what nobody reads; any such warning means lines were lost on the way.
grep -E 'aviso' "$work/sim.err" || true
if [ "$received" -ne "$intact" ]; then
    echo "soak: FAILED: $((intact - received)) intact lines did not arrive as samples"
    exit 1
fi
echo "soak: OK"
