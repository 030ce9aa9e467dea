#!/usr/bin/env bash
# Installs what cabatc needs on a fresh Debian machine (run as root), and
# nothing when it is all there already: Debian's packages, then the report
# page's npm packages in tools/report (uPlot, embedded into report.html, and
# playwright-core for its browser test, which drives Debian's chromium and
# downloads no browser).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake make g++ googletest libgtest-dev libbenchmark-dev
    g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    mingw-w64-tools mingw-w64-i686-dev mingw-w64-x86-64-dev
    clang lld llvm libclang-rt-14-dev clang-tidy clang-format cppcheck valgrind
    libcli11-dev libtomlplusplus-dev nlohmann-json3-dev libcairo2-dev libfontconfig-dev pkg-config fonts-dejavu-core fonts-ipafont-gothic time
    wine wine64 wine32:i386
    chromium
)

# npm ci when node_modules is not the one that the lock file describes.
npm_packages() {
    local stamp=tools/report/node_modules/.cabatc-package-lock.json
    if cmp -s tools/report/package-lock.json "$stamp"; then
        return 0
    fi
    echo "install-deps: npm ci in tools/report"
    (cd tools/report && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
    cp tools/report/package-lock.json "$stamp"
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
# Node.js and npm by their commands: a machine may have them from elsewhere.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -eq 0 ]; then
    npm_packages
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run as root, or install them with apt-get" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
# Wine's 32-bit half comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
npm_packages
