#!/usr/bin/env bash
# The tools' memory does not grow with the length of their work: under a
# limit of 200 MB of address space, a drive of 2x10^6 frames, and a replay and
# a trace comparison of 2x10^5 frames, must all succeed. (Holding the whole
# trace, the drive needed some 250 MB for that drive and the comparison some
# 450 MB for that trace.)
#
#   bounded_memory.sh DRIVE REPLAY COMPARE LIBRARY SOURCE_DIR WORK_DIR
set -euo pipefail
drive=$1 replay=$2 compare=$3 library=$4 source=$5 work=$6
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
ulimit -v 200000

"$drive" "$source/scenarios/demo.toml" --until 40000 --no-chart --out "$work/drive" >/dev/null
python3 "$source/tools/replay/long_log.py" 200000 "$work/long.log" "$source"/tests/logs/*.log
"$replay" "$library" "$work/long.log" --out "$work/long.trace"
"$compare" "$work/long.trace" "$work/long.trace" >/dev/null
echo "bounded memory: drive, replay and comparison within 200 MB"
