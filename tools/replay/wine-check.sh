#!/usr/bin/env bash
# Makes sure that Wine runs both 32-bit and 64-bit Windows programs, as the
# replay tests of the two DLLs need: creates $WINEPREFIX non-interactively when
# it does not exist yet, then starts one program of each architecture (the two
# replay hosts when given, else Wine's own hostname.exe). Fails with a clear
# message; the Wine tests never skip.
# usage: wine-check.sh [HOST32.exe HOST64.exe]
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
: "${WINEPREFIX:?wine-check: set WINEPREFIX to the prefix that the tests use}"
export WINEPREFIX

fail() {
    echo "wine-check: $*" >&2
    exit 1
}

command -v wine >/dev/null ||
    fail "Wine is missing; install wine, wine64 and wine32:i386 (scripts/install-deps.sh)"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    start=$(date +%s)
    # Without Mono and Gecko, whose installers would ask.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 ||
        fail "wineboot could not create the prefix $WINEPREFIX"
    wineserver --wait  # until the registry is on disk
    echo "wine-check: created the prefix $WINEPREFIX in $(($(date +%s) - start)) s"
fi

if [ $# -eq 2 ]; then
    programs=("32-bit:$1" "64-bit:$2")
    arguments=(--help)
else
    programs=("32-bit:C:/windows/syswow64/hostname.exe" "64-bit:C:/windows/system32/hostname.exe")
    arguments=()
fi
for entry in "${programs[@]}"; do
    program=${entry#*:}
    wine "$program" "${arguments[@]}" >/dev/null 2>&1 ||
        fail "Wine cannot start the ${entry%%:*} program $program (prefix $WINEPREFIX);" \
            "is wine32:i386 installed for 32-bit, wine64 for 64-bit?"
done
