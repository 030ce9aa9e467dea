#!/usr/bin/env bash
# The cost of a frame of the native release library: a Google Benchmark of
# Elapse in four representative states, then the instructions per Elapse that
# callgrind counts over a long demo-like drive of 10^6 frames, in showers and
# in rain, against their budgets (scripts/frame_cost.sh, which the tests run
# over 2x10^5 frames). Exits 1 if a budget is exceeded. docs/performance.md
# explains the figures.
#
#   scripts/bench.sh [BUILD_DIR]      BUILD_DIR defaults to build/native
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
frames=1000000

cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target cabatc cabatc_bench
library=$build/libcabatc.so

echo "== Elapse in four states (Google Benchmark, 9 runs)"
"$build/tools/bench/cabatc_bench" "$library" --benchmark_repetitions=9 --benchmark_min_time=0.5 \
    --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true

echo "== instructions per Elapse (callgrind over the long drive, $frames frames)"
bash scripts/frame_cost.sh "$build" "$frames"
