#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, ASan, UBSan) and runs them:
# the plug-in's entry points on a fresh state record with its invariants
# checked after every call, for SECONDS (default 60), seeded from the call logs
# in tests/logs; and the call-log reader, the scenario reader, the settings
# file's reader (seeded from tests/settings), the CSV and RW route readers and
# the train file reader (seeded from tools/route/testdata and the bundled
# route in scenarios/route) and the BVE 5/6 readers (seeded
# from tools/route/bve5/testdata) and the readers of a train's cab files
# (seeded from the example trains in scenarios/check), one after another
# beside it, a seventh of that each (at least 5 s): the fuzzing takes SECONDS
# on a machine of two cores or more. Exits non-zero on any finding; the input
# that caused it is left in build/fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# The readers' fuzzers, each with its seed folders (no spaces in them).
bve5=tools/route/bve5/testdata
readers=(
    "cabatc_call_log_fuzzer tests/logs tests/logs/malformed"
    "cabatc_scenario_fuzzer scenarios"
    "cabatc_settings_fuzzer tests/settings"
    "cabatc_route_fuzzer tools/route/testdata tools/route/testdata/parts scenarios/route"
    "cabatc_train_fuzzer tools/route/testdata"
    "cabatc_bve5_fuzzer $bve5 $bve5/included $bve5/included/deeper $bve5/refused $bve5/vehicle scenarios/bve5"
    "cabatc_cab_fuzzer scenarios/check/bve5 scenarios/check/openbve"
)
reader_seconds=$((seconds / ${#readers[@]} > 5 ? seconds / ${#readers[@]} : 5))
build=${CABATC_FUZZ_BUILD:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target cabatc_plugin_fuzzer cabatc-fuzz-seeds "${readers[@]%% *}"

fuzzers=$build/tools/fuzz
work=$build/fuzzing
findings=$build/findings
mkdir -p "$work" "$findings"

# Runs one fuzzer: NAME SECONDS SEED_DIR...; new inputs collect in its own corpus.
run_one() {
    local name=$1 time=$2
    shift 2
    local corpus=$work/corpus-$name
    mkdir -p "$corpus"
    if ! "$fuzzers/$name" "$corpus" "$@" -max_total_time="$time" -max_len=$([ "$name" = cabatc_scenario_fuzzer ] && echo 1048576 || echo 4096) \
            -print_final_stats=1 -artifact_prefix="$findings/$name-" >"$work/$name.log" 2>&1; then
        tail -n 60 "$work/$name.log" >&2
        echo "fuzz: $name found a fault; the input is in $findings/" >&2
        touch "$work/$name.failed"
        return 1
    fi
    { echo "== fuzz: $name for ${time}s"
      grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$work/$name.log" | sed 's/^stat::/   /'; }
}

# Each fuzzer is one process on one core; two run at a time: the plug-in's
# in one lane for all of SECONDS, the readers in turn in the other.
# A fuzzer that finds a fault leaves NAME.failed beside its log.
lanes=2
rm -f "$work"/*.failed
run() {
    while [ "$(jobs -rp | wc -l)" -ge "$lanes" ]; do
        wait -n || true
    done
    run_one "$@" &
}

plugin_seeds=$work/seeds-plugin
rm -rf "$plugin_seeds"
mkdir -p "$plugin_seeds"
"$fuzzers/cabatc-fuzz-seeds" "$plugin_seeds" tests/logs/*.log
run cabatc_plugin_fuzzer "$seconds" "$plugin_seeds"
for reader in "${readers[@]}"; do
    read -r -a fields <<<"$reader"
    run "${fields[0]}" "$reader_seconds" "${fields[@]:1}"
done
wait
if compgen -G "$work/*.failed" >/dev/null; then
    exit 1
fi
echo "== fuzz: no findings"
