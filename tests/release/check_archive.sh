#!/usr/bin/env bash
# Unpacks the release archive into an empty folder, as a train author would,
# and checks it: exactly the expected files, every link of its Markdown pages
# resolving inside the archive (the README's links all relative), its pages
# speaking to someone with the archive (each the repository's page less its
# developers' passages, and naming no file or tool of the source tree), each
# PE file built for its machine, and the DLLs' version resources.
# Usage: check_archive.sh ZIP VERSION SOURCE_DIR CMAKE
set -euo pipefail
zip=$1 version=$2 source=$3 cmake=$4
here=$(cd "$(dirname "$0")" && pwd)

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/cabatc-release.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && "$cmake" -E tar xf "$zip")
root=$unpacked/cabatc-$version
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The files.
top=$(cd "$unpacked" && ls -A | paste -sd " ")
if [[ $top != "cabatc-$version" ]]; then
    fail "the archive holds '$top' at its top, not one folder cabatc-$version"
    exit 1
fi
expected=$( { grep -v -e '^#' -e '^$' "$here/expected_files.txt"
              (cd "$source" && find scenarios -type f); } | LC_ALL=C sort)
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
    fail "the archive's files differ from the expected ones (- expected, + in the archive):"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
fi

# A page's lines outside fenced code blocks.
unfenced() {
    awk '/^[ \t]*```/ { fenced = !fenced; next } !fenced' "$1"
}
# Its text outside code: inline code spans removed too.
prose() {
    unfenced "$1" | sed 's/`[^`]*`//g'
}
# The anchors of a page's headings, as GitHub makes them.
anchors() {
    unfenced "$1" | grep -E '^#{1,6} ' | sed -E 's/^#+ +//; s/ +#* *$//' |
        tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}
# The links of a page: inline [text](target) and ![alt](target), and
# reference definitions "[name]: target".
links() {
    prose "$1" | grep -oE '\]\([^)]*\)' | sed -E 's/^\]\(//; s/\)$//; s/^<//; s/>$//; s/ +"[^"]*"$//' || true
    prose "$1" | grep -oE '^ {0,3}\[[^]]+\]: +[^ ]+' | sed -E 's/^[^:]*: +//' || true
}

# The links.
while IFS= read -r page; do
    dir=$(dirname "$page")
    while IFS= read -r link; do
        [[ -n $link ]] || continue
        if [[ $link =~ ^[a-z][a-z0-9+.-]*: ]]; then
            # Only the guides may point outside: the README names files of the archive alone.
            [[ $page != "$root/README.md" ]] || fail "README.md: $link is not a file of the archive"
            continue
        fi
        path=${link%%#*}
        anchor=
        [[ $link == *"#"* ]] && anchor=${link#*#}
        target=$page
        if [[ -n $path ]]; then
            target=$(realpath -m "$dir/$path")
            if [[ $target != "$root"/* ]]; then
                fail "${page#"$root"/}: $link leads out of the archive"; continue
            fi
            [[ -e $target ]] || { fail "${page#"$root"/}: $link: no such file in the archive"; continue; }
        fi
        if [[ -n $anchor && $target == *.md ]] && ! anchors "$target" | grep -qxF -- "$anchor"; then
            fail "${page#"$root"/}: $link: no heading '#$anchor' in ${target#"$root"/}"
        fi
    done < <(links "$page")
done < <(find "$root" -name '*.md' -type f)

# The pages speak to someone with the archive. The repository's pages mark
# what only developers need (the source tree's build, scripts and tests)
# between a line `<!-- developers -->` and a line `<!-- /developers -->`;
# the archive's copies are the pages without those passages.
# The repository's page of each page of the archive.
source_page() {
    case $1 in
        README.md) echo "$source/docs/release/README.md" ;;
        *) echo "$source/$1" ;;
    esac
}
# A page less its developers' passages, read independently of the build's
# copy; blank lines squeezed, and none at either end, on both sides.
without_passages() {
    awk '{ bare = $0; gsub(/^[ \t\r]+|[ \t\r]+$/, "", bare) }
         bare == "<!-- developers -->" { inside = 1; next }
         bare == "<!-- /developers -->" { inside = 0; next }
         !inside' "$1"
}
squeezed() {
    cat -s | awk 'NF { started = 1 } started { line[++n] = $0 }
                  END { while (n > 0 && line[n] !~ /[^ \t]/) n--; for (i = 1; i <= n; i++) print line[i] }'
}
# What only the source tree has: its build folders, its scripts, its tests,
# ctest and the report's node tools.
developers_only='(^|[^[:alnum:]_.-])(build|scripts|tests)[/\\]|(^|[^[:alnum:]_-])ctest([^[:alnum:]_-]|$)|node tools/'
while IFS= read -r page; do
    name=${page#"$root"/}
    while IFS= read -r hit; do
        fail "$name:${hit%%:*}: names what only the source tree has: ${hit#*:}"
    done < <(grep -nE -- "$developers_only" "$page" || true)
    while IFS= read -r hit; do
        fail "$name:${hit%%:*}: a developers' marker is left: ${hit#*:}"
    done < <(grep -nE -- '<!-- */?developers *-->' "$page" || true)
    repository=$(source_page "$name")
    if [[ ! -f $repository ]]; then
        fail "$name: no page $repository in the repository"
        continue
    fi
    if ! diff <(without_passages "$repository" | squeezed) <(squeezed < "$page") >/dev/null; then
        fail "$name: not ${repository#"$source"/} less its developers' passages (- expected, + in the archive):"
        diff <(without_passages "$repository" | squeezed) <(squeezed < "$page") | grep '^[<>]' |
            sed 's/^</  -/; s/^>/  +/' | head -20 >&2 || true
    fi
done < <(find "$root" -name '*.md' -type f | LC_ALL=C sort)
# The repository's guides keep their developers' passages, the source tree's
# drive among them: the archive's copies leave them out, the pages do not.
passages=
while IFS= read -r page; do
    name=${page#"$root"/}
    [[ $name == docs/*.md && -f $source/$name ]] || continue
    passages+=$(awk '{ bare = $0; gsub(/^[ \t\r]+|[ \t\r]+$/, "", bare) }
                     bare == "<!-- developers -->" { inside = 1; next }
                     bare == "<!-- /developers -->" { inside = 0; next }
                     inside' "$source/$name")
done < <(find "$root" -name '*.md' -type f | LC_ALL=C sort)
grep -q 'build/native/tools/drive/cabatc-drive' <<<"$passages" ||
    fail "the repository's guides give the native drive in no developers' passage: the pages lost what only developers need"

# Each program and DLL for its machine: the COFF header's Machine field.
machine() {
    local pe
    pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
for file in cabatc32.dll:014c cabatc-drive.exe:014c cabatc-check.exe:014c cabatc64.dll:8664 cabatc-drive64.exe:8664; do
    name=${file%:*} want=${file#*:}
    [[ -f $root/$name ]] || continue  # missing: reported with the files above
    got=$(machine "$root/$name")
    [[ $got == "$want" ]] || fail "$name: machine 0x$got, not 0x$want"
done

# The version resources: the project version, the licence and what each DLL is for.
for name in cabatc32 cabatc64; do
    [[ -f $root/$name.dll ]] || continue
    "$cmake" -DDLL="$root/$name.dll" -DVERSION="$version" -DNAME=$name \
        -P "$source/cmake/check_version_resource.cmake" || fail "$name.dll: its version resource"
done

if ((failures > 0)); then
    echo "$failures failures in $zip" >&2
    exit 1
fi
echo "$zip: $(echo "$actual" | wc -l) files as expected, links inside the archive, pages without the source tree's passages, version resources $version"
