#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests, the same under
# ASan and UBSan, and the checks of both Windows DLLs; then the readers' cost
# against the size of their inputs, the frame's cost against its budgets, the
# static analysis and a minute of fuzzing. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The native tests replay the call logs on both DLLs under Wine (32-bit and
# 64-bit); those tests never skip, so Wine must start. The prefix is the one
# that the native build's tests use, created here without questions, beside
# the builds: Wine spends most of that time waiting on itself.
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/native/wineprefix"
bash tools/replay/wine-check.sh &
wine_check=$!

jobs=$(nproc)
for preset in native sanitize win32 win64; do
    echo "== build: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done
wait "$wine_check"

# Wine, on a machine loaded by the other tests running beside it, now and
# then ends a Windows host with a segmentation fault as the process exits,
# after the host has done and said all it should. A test that fails is run
# once more on its own, and named; one that fails again fails the run.
for preset in native sanitize win32 win64; do
    echo "== test: $preset"
    if ! ctest --preset "$preset" -j "$jobs"; then
        echo "== test: $preset: the failed tests once more, one at a time"
        ctest --preset "$preset" --rerun-failed --output-on-failure
    fi
done

echo "== reader scale: every reader's time and memory against inputs of N and 4N bytes"
bash scripts/reader_scale.sh build/native

echo "== frame cost: instructions per Elapse over a long drive (callgrind)"
bash scripts/frame_cost.sh build/native

echo "== lint: clang-tidy and cppcheck over src/ and tools/"
bash scripts/lint.sh build/native

echo "== fuzz: 60 seconds"
bash scripts/fuzz.sh 60

echo "== all tests passed"
