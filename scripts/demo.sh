#!/usr/bin/env bash
# Builds the plug-in (the native library with the tools, and both Windows
# DLLs), runs the bundled demo drive and packs the release archive. On a fresh
# Debian machine run it as root: it installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}
# The Windows builds first: the native build's release archive packs their DLLs
# and drives.
for preset in win32 win64 native; do
    echo "== build: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

echo "== demo drive"
build/native/tools/drive/cabatc-drive scenarios/demo.toml --out build/demo
echo "== route drive"
build/native/tools/drive/cabatc-drive --route scenarios/route/line.csv --train scenarios/route/train.dat \
    --seed 1 --strict --out build/demo-route

echo "== BVE 5/6 drive"
build/native/tools/drive/cabatc-drive --route scenarios/bve5/scenario.txt --seed 1 --strict --out build/demo-bve5

echo "== release archive"
cmake --build build/native --target package -j "$jobs" >/dev/null

echo
echo "DLLs:            build/win32/cabatc32.dll (BVE 4, 32-bit)"
echo "                 build/win64/cabatc64.dll (64-bit hosts)"
echo "Windows drives:  build/win32/cabatc-drive.exe (drives cabatc32.dll)"
echo "                 build/win64/cabatc-drive64.exe (drives cabatc64.dll)"
echo "Train checker:   build/win32/cabatc-check.exe, build/native/tools/check/cabatc-check"
echo "Demo outputs:    build/demo/events.txt  build/demo/trace.csv"
echo "                 build/demo/chart.png   build/demo/chart.svg"
echo "                 build/demo/report.html (open it in a browser)"
echo "Route drive:     build/demo-route/ (scenarios/route/line.csv)"
echo "BVE 5/6 drive:   build/demo-bve5/ (scenarios/bve5/scenario.txt)"
echo "Release archive: $(ls build/native/cabatc-*.zip)"
