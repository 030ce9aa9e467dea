#!/usr/bin/env bash
# The cost of a frame, checked: callgrind counts the instructions executed
# inside the exported Elapse of the native release library over a fixed long
# drive, once in showers (the wiper now and then) and once in rain (the wiper
# in every frame), and fails above each budget. The counts are exact, so the
# same library gives the same figures on every run (docs/performance.md).
#
#   scripts/frame_cost.sh [BUILD_DIR [FRAMES]]   defaults: build/native, 200000
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
frames=${2:-200000}
# Instructions per Elapse, by weather.
declare -A budget=([showers]=110 [rain]=120)

cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target cabatc cabatc_long_drive
library=$build/libcabatc.so

profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
status=0
for weather in showers rain; do
    # Only what runs inside the exported Elapse is counted.
    valgrind --tool=callgrind --toggle-collect=Elapse --callgrind-out-file="$profile" \
        "$build/tools/bench/cabatc_long_drive" "$library" "$frames" "$weather" >"$profile.mix" 2>/dev/null
    total=$(callgrind_annotate "$profile" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    mix=$(sed -n 's/^frames: //p' "$profile.mix")
    rm -f "$profile.mix"
    awk -v total="$total" -v frames="$frames" -v budget="${budget[$weather]}" -v weather="$weather" -v mix="$mix" 'BEGIN {
        per = total / frames
        printf "%s: %.2f instructions per Elapse (%d over %d frames), budget %d; %s\n",
            weather, per, total, frames, budget, mix
        exit per > budget ? 1 : 0
    }' || status=1
done
[ "$status" -eq 0 ] || echo "frame cost: over budget" >&2
exit "$status"
