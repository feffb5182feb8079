#!/usr/bin/env bash
# Starts the real program under a virtual X server, checks it is still running after the splash,
# then closes it. Usage: smoke_run.sh PROGRAM
set -u
program="$1"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run missing"; exit 1
fi
log="$(mktemp)"
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$0" & pid=$!
    sleep 3
    if ! kill -0 $pid 2>/dev/null; then echo "program ended early"; exit 1; fi
    kill -TERM $pid; wait $pid 2>/dev/null
    exit 0' "$program" >"$log" 2>&1
status=$?
cat "$log"; rm -f "$log"
exit $status
