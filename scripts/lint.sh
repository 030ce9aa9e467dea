#!/usr/bin/env bash
# The layout of every C++ file against .clang-format; then static analysis
# of src/ and tools/: clang-tidy with the checks of .clang-tidy, and
# cppcheck, both over the compile commands of a native build.
# Exits non-zero on any finding.
#
#   scripts/lint.sh [BUILD_DIR]      BUILD_DIR defaults to build/native
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/native}

status=0
echo "== clang-format"
# Every C++ file of the tree, tests included (git's list where there is one).
# To format what you changed: clang-format -i FILE...
cpp_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z '*.cpp' '*.h'
    else
        find src tools tests -path '*/node_modules' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}
cpp_files | xargs -0 clang-format --dry-run -Werror || status=1

# (Re)configure so that the build's compile commands are there and current.
cmake --preset native -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# One compile command per source and set of definitions: a source that
# several programs build alike (the fuzzers' standalone main) is analysed
# once, one that they build with other definitions once for each. The test
# programs' precompiled header is GCC's: clang-tidy reads each source without it.
mkdir -p "$build/lint"
python3 - "$build/compile_commands.json" "$build/lint/compile_commands.json" <<'PYTHON'
import json, re, shlex, sys
entries, seen = [], set()
for entry in json.load(open(sys.argv[1])):
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
    arguments = shlex.split(entry["command"])
    key = (entry["file"], tuple(sorted(a for a in arguments if a.startswith("-D"))))
    if key not in seen:
        seen.add(key)
        entries.append(entry)
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PYTHON
# Relative to the tree: cppcheck matches its file filters against the
# project's paths only in that form.
commands=$(realpath -m --relative-to="$root" "$build/lint")/compile_commands.json

# Every source of src/ and tools/ that the native build compiles; clang-tidy
# takes the programs', cppcheck the tests' as well.
mapfile -t sources < <(
    grep -o '"file": *"[^"]*"' "$commands" | sed 's/"file": *"//; s/"$//' |
        grep -E "^$root/(src|tools)/" | sort -u)
[ ${#sources[@]} -gt 0 ] || { echo "lint: no sources in $commands" >&2; exit 1; }
mapfile -t programs < <(printf '%s\n' "${sources[@]}" | grep -v '_test\.cpp$')

echo "== clang-tidy (${#programs[@]} files)"
# The tests' sources, as the plug-in's in tests/, are held by the compiler's
# warnings, cppcheck and the layout check: clang-tidy would take half again
# as long over them, as GoogleTest's macros and templates make them large.
# The build's compiler is GCC: clang does not know all of its warning
# options. Only the findings are shown, not the counts of what the filters hid.
printf '%s\n' "${programs[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build/lint" --quiet \
        --header-filter="^$root/(src|tools)/" \
        --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-ignored-optimization-argument 2> >(grep -v ' warnings\? generated\.$' >&2) ||
    status=1

echo "== cppcheck"
# useStlAlgorithm: a plain loop over a fixed array is the clearer form here,
# and in the plug-in the one that the step lists read like.
# missingIncludeSystem: the standard headers are the compiler's business.
cppcheck_options=(
    --enable=warning,style,performance,portability --inline-suppr --quiet
    --error-exitcode=1 --library=googletest -j "$(nproc)"
    --suppress=useStlAlgorithm --suppress=missingIncludeSystem
    --template='{file}:{line}: {severity}: {message} [{id}]')
filters=()
for source in "${sources[@]}"; do
    filters+=("--file-filter=${source#"$root"/}")
done
cppcheck "${cppcheck_options[@]}" --project="$commands" "${filters[@]}" || status=1

if [ "$status" -ne 0 ]; then
    echo "== lint: findings above" >&2
    exit 1
fi
echo "== lint clean"
