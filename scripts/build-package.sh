#!/usr/bin/env bash
# Builds the Debian package as a release is built: optimised, with the
# distribution's compiler and linker flags (hardening, _FORTIFY_SOURCE), no
# tests and no fault injection. Needs no root. Prints the package's path.
# MK_PACKAGE_MAINTAINER="Name <address>" in the environment names the
# maintainer (default: DEBFULLNAME/DEBEMAIL, else the git identity).
# Usage: scripts/build-package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/build-package.sh BUILD_DIR}
jobs=$(nproc 2>/dev/null || echo 2)
maintainer=()
[ -z "${MK_PACKAGE_MAINTAINER:-}" ] || maintainer=("-DMK_PACKAGE_MAINTAINER=$MK_PACKAGE_MAINTAINER")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMK_TESTS=OFF -DMK_FAULT_INJECTION=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr "${maintainer[@]}" \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$build" -j "$jobs" >&2
rm -f "$build"/mkldgdet_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/mkldgdet_*.deb
