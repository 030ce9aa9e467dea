#!/usr/bin/env bash
# Whether every reader of authors' files takes time and memory in proportion
# to its input: each reader (CSV and RW route, train.dat, BVE 5/6 map, station
# list, scenario and vehicle, panel, panel.animated, sound list, settings
# file, a DLL's headers and version resource) reads generated inputs of N
# and 4N bytes (scripts/reader_scale.py: the shapes that once grew faster
# than the input) through cabatc-drive or cabatc-check, and the run fails
# when the larger input takes more than 6 times the peak memory or 8 times
# the time of the smaller (times below 0.1 s count as 0.1 s). Ratios, not
# absolute figures, measured in one run; some seconds in all.
#
#   scripts/reader_scale.sh [BUILD_DIR [WORK_DIR]]
#   defaults: build/native, BUILD_DIR/reader-scale
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
work=${2:-$build/reader-scale}
max_memory_ratio=6
max_time_ratio=8

[ -x /usr/bin/time ] || { echo "reader_scale: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
drive=$build/tools/drive/cabatc-drive
check=$build/tools/check/cabatc-check
for program in "$drive" "$check"; do
    [ -x "$program" ] || { echo "reader_scale: $program is missing: build the native preset first" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work/tmp"
# The plug-in writes its report of a settings file into the temporary
# folder at Load: the work folder's own, so that nothing is left in /tmp.
export TMPDIR="$(realpath "$work/tmp")"

# The command that reads READER's input in FOLDER; the exit status is not
# looked at (a reader may refuse, or the check find faults), only the cost.
command_for() {
    local reader=$1 folder=$2
    local drive_options=(--until 1 --no-chart --no-report --out "$folder/out")
    case $reader in
    csv) echo "$drive" --route "$folder/route.csv" "${drive_options[@]}" ;;
    rw) echo "$drive" --route "$folder/route.rw" "${drive_options[@]}" ;;
    train) echo "$drive" --route scenarios/route/line.csv --train "$folder/train.dat" "${drive_options[@]}" ;;
    map | stations) echo "$drive" --route "$folder/map.txt" "${drive_options[@]}" ;;
    scenario) echo "$drive" --route "$folder/scenario.txt" "${drive_options[@]}" ;;
    vehicle) echo "$drive" --route "$folder/map.txt" --train "$folder/vehicle.txt" "${drive_options[@]}" ;;
    settings) echo "$drive" scenarios/example.toml --settings "$folder/settings.ini" "${drive_options[@]}" ;;
    panel | animated | sounds | pe) echo "$check" "$folder" ;;
    esac
}

status=0
printf '%-9s %9s %9s %10s %10s %7s %7s %7s\n' reader "N bytes" "4N bytes" "N KiB" "4N KiB" "N s" "4N s" verdict
for reader in csv rw train map stations scenario vehicle panel animated sounds settings pe; do
    size=$((256 * 1024))
    [ "$reader" = settings ] && size=$((12 * 1024))  # a settings file is at most 64 KiB
    [ "$reader" = sounds ] && size=$((512 * 1024))  # past the cost of starting the check
    declare -A peak=() seconds=() bytes=()
    for scale in 1 4; do
        folder=$work/$reader-$scale
        python3 scripts/reader_scale.py "$reader" $((size * scale)) "$folder" scenarios/route/train.dat
        bytes[$scale]=$(du -sb --exclude=out "$folder" | cut -f1)
        read -r -a command <<<"$(command_for "$reader" "$folder")"
        /usr/bin/time -f '%M %e' -o "$folder.time" "${command[@]}" >"$folder.out" 2>&1 || true
        read -r peak[$scale] seconds[$scale] < <(tail -n 1 "$folder.time") || true
        if [ -z "${peak[$scale]}" ] || [[ ! ${seconds[$scale]} =~ ^[0-9.]+$ ]]; then
            echo "reader_scale: $reader at ${bytes[$scale]} bytes: no figures ($(tail -n 1 "$folder.time"))" >&2
            status=1
            continue 2
        fi
    done
    verdict=$(awk -v m1="${peak[1]}" -v m4="${peak[4]}" -v t1="${seconds[1]}" -v t4="${seconds[4]}" \
        -v mm="$max_memory_ratio" -v mt="$max_time_ratio" 'BEGIN {
            t1 = t1 < 0.1 ? 0.1 : t1; t4 = t4 < 0.1 ? 0.1 : t4
            memory = m4 / m1; time = t4 / t1
            printf "%s", (memory > mm ? "memory" : "") (time > mt ? "time" : "")
            if (memory <= mm && time <= mt) printf "ok" }')
    printf '%-9s %9d %9d %10d %10d %7.2f %7.2f %7s\n' "$reader" "${bytes[1]}" "${bytes[4]}" "${peak[1]}" "${peak[4]}" \
        "${seconds[1]}" "${seconds[4]}" "$verdict"
    if [ "$verdict" != ok ]; then
        echo "reader_scale: the $reader reader grows faster than its input ($verdict)" >&2
        status=1
    fi
done
[ "$status" = 0 ] && echo "reader_scale: every reader grows with its input"
exit "$status"
