#!/usr/bin/env bash
# The memory and time that a long replay takes: makes a call log of FRAMES
# frames (the calls of tests/logs/*.log, comments dropped, repeated until the
# log holds that many Elapse lines), replays it on the native library with
# cabatc-replay, then compares the trace with itself with
# cabatc-trace-compare. Records each tool's peak resident memory
# (/usr/bin/time -v) and wall time, and fails when a peak reaches the budget
# of 64 MiB (docs/performance.md). Not part of scripts/test.sh: the log and
# the trace take some 3 GB of disk at the default length.
#
#   scripts/replay_memory.sh [BUILD_DIR [FRAMES [WORK_DIR]]]
#   defaults: build/native, 10000000, BUILD_DIR/replay-memory
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
frames=${2:-10000000}
work=${3:-$build/replay-memory}
budget_kib=$((64 * 1024))

[ -x /usr/bin/time ] || { echo "replay_memory: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target cabatc cabatc-replay cabatc-trace-compare
mkdir -p "$work"
log=$work/long.log
trace=$work/long.trace

python3 tools/replay/long_log.py "$frames" "$log" tests/logs/*.log

# Runs a command under /usr/bin/time -v; prints "NAME: peak KiB, wall time".
measure() {
    local name=$1 report
    shift
    report=$(mktemp)
    /usr/bin/time -v -o "$report" "$@" >/dev/null
    local peak wall
    peak=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$report")
    wall=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report")
    rm -f "$report"
    echo "$name: peak $peak KiB, wall time $wall"
    if [ "$peak" -ge "$budget_kib" ]; then
        echo "$name: the peak of $peak KiB reaches the budget of $budget_kib KiB" >&2
        status=1
    fi
}

status=0
echo "log: $frames frames, $(wc -l <"$log") lines, $(du -h "$log" | cut -f1)"
measure cabatc-replay "$build/tools/replay/cabatc-replay" "$build/libcabatc.so" "$log" --out "$trace"
echo "trace: $(du -h "$trace" | cut -f1)"
measure cabatc-trace-compare "$build/tools/replay/cabatc-trace-compare" "$trace" "$trace"
rm -f "$log" "$trace"
exit $status
