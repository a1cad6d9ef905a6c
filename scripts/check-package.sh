#!/usr/bin/env bash
# Builds the Debian package the way a release is built (distribution flags, no
# tests, no fault injection) in BUILD_DIR, installs it, tries the installed
# programs and removes it again. Needs root or sudo.
# Usage: scripts/check-package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-package.sh BUILD_DIR}
jobs=$(nproc 2>/dev/null || echo 2)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo -n"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMK_TESTS=OFF -DMK_FAULT_INJECTION=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs" --target mkldgdet m7data
rm -f "$build"/mkldgdet_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/mkldgdet_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Depends | grep -q ncurses || {
    echo "the package does not depend on ncurses" >&2
    exit 1
}

# One package check at a time on this machine: the package's files are shared.
exec 9>/tmp/mkldgdet-package-check.lock
flock 9
trap '$sudo dpkg -r mkldgdet >/dev/null 2>&1 || true' EXIT
$sudo dpkg -i "$deb" >/dev/null
work=$(mktemp -d)
trap '$sudo dpkg -r mkldgdet >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkldgdet --version
m7data --version
man -w mkldgdet
man -w m7data
test -f /usr/share/bash-completion/completions/mkldgdet
test -f /usr/share/doc/mkldgdet/csv-format.md
# The installed programs ignore MKLDGDET_FAULT: the import and the run succeed.
MKLDGDET_FAULT=write:1 m7data import sample "$work/data" >/dev/null
MKLDGDET_FAULT=space:0 mkldgdet --yes -C "$work/data" 2>/dev/null
$sudo dpkg -r mkldgdet >/dev/null
if [ -e /usr/bin/mkldgdet ] || [ -e /usr/bin/m7data ]; then
    echo "dpkg -r left the programs behind" >&2
    exit 1
fi
echo "package installed, run and removed"
