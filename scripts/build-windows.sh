#!/usr/bin/env bash
# Builds the Windows programs mkldgdet.exe and m7data.exe (64-bit, linked
# statically: they need nothing but Windows) with the MinGW-w64 cross
# toolchain, and packs them with the README into build-win/mkldgdet-windows.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
need=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 zip)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
out=build-win
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DMK_TESTS=OFF -DMK_WERROR=ON >/dev/null
cmake --build "$out" --target mkldgdet m7data -j "$(nproc 2>/dev/null || echo 2)"
stage="$out/mkldgdet-windows"
rm -rf "$stage" "$out/mkldgdet-windows.zip"
mkdir -p "$stage"
cp "$out/app/mkldgdet.exe" "$out/tools/m7data.exe" README.md "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe
(cd "$out" && zip -qr mkldgdet-windows.zip mkldgdet-windows)
echo "built $out/mkldgdet-windows.zip"
