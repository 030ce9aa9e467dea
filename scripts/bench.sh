#!/usr/bin/env bash
# The cost of a frame of the native release library: a Google Benchmark of
# Elapse in four representative states, then the instructions per Elapse that
# callgrind counts over a long demo-like drive, against the budget of 110.
# Exits 1 if the budget is exceeded. docs/performance.md explains the figures.
#
#   scripts/bench.sh [BUILD_DIR]      BUILD_DIR defaults to build/native
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
frames=1000000
budget=110

cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target cabatc cabatc_bench cabatc_long_drive
library=$build/libcabatc.so

echo "== Elapse in four states (Google Benchmark, 9 runs)"
"$build/tools/bench/cabatc_bench" "$library" --benchmark_repetitions=9 --benchmark_min_time=0.5 \
    --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true

echo "== instructions per Elapse (callgrind over the long drive)"
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
# Only what runs inside the exported Elapse is counted.
valgrind --tool=callgrind --toggle-collect=Elapse --callgrind-out-file="$profile" \
    "$build/tools/bench/cabatc_long_drive" "$library" "$frames" 2>/dev/null
total=$(callgrind_annotate "$profile" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
awk -v total="$total" -v frames="$frames" -v budget="$budget" 'BEGIN {
    per = total / frames
    printf "%.1f instructions per Elapse (%d over %d frames), budget %d\n", per, total, frames, budget
    exit per > budget ? 1 : 0
}'
