#!/usr/bin/env bash
# The Windows checker against the native one: the bundled trains, laid out as
# the release archive lays them out (both DLLs at its top), checked by
# cabatc-check and by cabatc-check.exe under Wine, must give the same exit
# status and the same findings, read with '/' for '\' and without the CRs.
# usage: wine_check.sh NATIVE_CHECK WINDOWS_CHECK DLL32 DLL64 WORK
set -euo pipefail
native=$1 windows=$2 dll32=$3 dll64=$4 work=$5
fail() {
    echo "wine_check: $*" >&2
    exit 1
}
for file in "$windows" "$dll32" "$dll64"; do
    [ -f "$file" ] || fail "$file is missing: build the win32 and win64 presets first"
done
: "${WINEPREFIX:?wine_check: set WINEPREFIX to the prefix that the tests use}"
rm -rf "$work"
mkdir -p "$work/archive"
cp -r "$(dirname "$0")/../../scenarios" "$work/archive/"
cp "$dll32" "$work/archive/cabatc32.dll"
cp "$dll64" "$work/archive/cabatc64.dll"
cd "$work/archive"
for train in scenarios/check/bve5/vehicle.txt scenarios/check/openbve scenarios/bve5/scenario.txt; do
    set +e
    "$native" "$train" >"$work/native.out" 2>&1
    native_status=$?
    wine "$windows" "$train" >"$work/windows.out" 2>&1
    windows_status=$?
    set -e
    [ "$native_status" = "$windows_status" ] ||
        fail "$train: exit status $native_status natively, $windows_status under Wine: $(cat "$work/windows.out")"
    # Both read with '/': the findings quote the train's files, which write backslashes.
    if ! diff <(tr '\\' '/' <"$work/native.out") <(tr -d '\r' <"$work/windows.out" | tr '\\' '/') >"$work/diff"; then
        fail "$train: the findings differ (< native, > Windows): $(head -8 "$work/diff")"
    fi
    echo "wine_check: $train: exit status $native_status, $(wc -l <"$work/native.out") lines alike"
done
