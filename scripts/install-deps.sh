#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any of them is missing: with them the MinGW-w64 cross toolchain, Wine, Xvfb
# and the X tools the Windows tests use. Those are installed apart, so that
# a machine without them still gets everything else (scripts/test-windows.sh
# then reports that it skipped). With --no-windows only the Linux packages
# are installed (the demo needs no more).
set -euo pipefail
with_windows=1
[ "${1:-}" = --no-windows ] && with_windows=0

packages=(build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libsqlite3-dev clang libclang-rt-14-dev tmux
          clang-format clang-tidy man-db dpkg-dev lintian bash-completion)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
updated=0
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update
    updated=1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "$with_windows" = 1 ] || exit 0
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine xvfb x11-utils
         imagemagick zip)
missing=()
for p in "${windows[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    { [ "$updated" = 1 ] || $sudo apt-get update; } &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
        echo "install-deps: cannot install ${missing[*]}: the Windows tests will be skipped"
fi
