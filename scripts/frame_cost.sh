#!/usr/bin/env bash
# The cost of a frame, checked: callgrind counts the instructions executed
# inside the exported Elapse of the native release library over a fixed long
# drive, once in showers (the wiper now and then) and once in rain (the wiper
# in every frame), and fails above each budget. The counts are exact, so the
# same library gives the same figures on every run (docs/performance.md).
#
# The same drives then run under the moved layouts of tests/layouts, which the
# library reads as it reads any settings file, through CABATC_SETTINGS (the
# drive reads the same file, to send that layout's keys and beacon types).
# Each may cost at most MovedLimit times the built-in layout's count in the
# same weather.
#
#   scripts/frame_cost.sh [BUILD_DIR [FRAMES]]   defaults: build/native, 200000
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
frames=${2:-200000}
# Instructions per Elapse, by weather.
declare -A budget=([showers]=110 [rain]=120)
# A moved layout's instructions per Elapse against the built-in layout's: the
# plan of a layout read at Load stores each output at an index loaded from the
# record, where the built-in layout's are constants (docs/performance.md).
moved_limit=1.85
moved_layouts=(tests/layouts/moved.ini tests/layouts/second-plugin.ini)

cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target cabatc cabatc_long_drive
library=$build/libcabatc.so

profile=$(mktemp)
# The library's report of a settings file (cabatc.log) goes to a folder of
# this run's own, removed with the profile.
report=$(mktemp -d)
trap 'rm -f "$profile" "$profile.mix"; rm -rf "$report"' EXIT
# Instructions per Elapse of one drive into $per, its mix into $mix; the
# settings file (empty for none) is the first argument.
measure() {
    local settings=$1 weather=$2 total
    # Only what runs inside the exported Elapse is counted.
    if [ -n "$settings" ]; then
        TMPDIR=$report CABATC_SETTINGS=$PWD/$settings valgrind --tool=callgrind --toggle-collect=Elapse \
            --callgrind-out-file="$profile" "$build/tools/bench/cabatc_long_drive" "$library" "$frames" \
            "$weather" >"$profile.mix" 2>/dev/null
    else
        env -u CABATC_SETTINGS valgrind --tool=callgrind --toggle-collect=Elapse \
            --callgrind-out-file="$profile" "$build/tools/bench/cabatc_long_drive" "$library" "$frames" \
            "$weather" >"$profile.mix" 2>/dev/null
    fi
    total=$(callgrind_annotate "$profile" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    per=$(awk -v total="$total" -v frames="$frames" 'BEGIN { printf "%.2f", total / frames }')
    mix=$(sed -n 's/^frames: //p' "$profile.mix")
}

status=0
declare -A builtIn
for weather in showers rain; do
    measure "" "$weather"
    builtIn[$weather]=$per
    awk -v per="$per" -v budget="${budget[$weather]}" -v weather="$weather" -v mix="$mix" 'BEGIN {
        printf "%s: %.2f instructions per Elapse, budget %d; %s\n", weather, per, budget, mix
        exit per > budget ? 1 : 0
    }' || status=1
done
for settings in "${moved_layouts[@]}"; do
    for weather in showers rain; do
        measure "$settings" "$weather"
        awk -v per="$per" -v base="${builtIn[$weather]}" -v limit="$moved_limit" -v weather="$weather" \
            -v name="$(basename "$settings")" -v mix="$mix" 'BEGIN {
            printf "%s, %s: %.2f instructions per Elapse, %.2f times the built-in layout, limit %.2f; %s\n",
                name, weather, per, per / base, limit, mix
            exit per > base * limit ? 1 : 0
        }' || status=1
    done
done
[ "$status" -eq 0 ] || echo "frame cost: over budget" >&2
exit "$status"
