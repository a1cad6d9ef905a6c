#!/usr/bin/env bash
# Builds the Windows programs mkldgdet.exe and m7data.exe (linked statically:
# they need nothing but Windows) with the MinGW-w64 cross toolchain, and
# packs them with the README into a zip:
#
#   scripts/build-windows.sh                # 64-bit: build-win/mkldgdet-windows.zip
#   scripts/build-windows.sh --arch i686    # 32-bit: build-win-i686/mkldgdet-windows-i686.zip
set -euo pipefail
cd "$(dirname "$0")/.."
arch=x86_64
while [ $# -gt 0 ]; do
    case $1 in
        --arch) arch=${2:-}; shift 2 ;;
        --arch=*) arch=${1#--arch=}; shift ;;
        *) echo "usage: build-windows.sh [--arch x86_64|i686]" >&2; exit 2 ;;
    esac
done
case $arch in
    x86_64) pkg=x86-64 out=build-win name=mkldgdet-windows ;;
    i686) pkg=i686 out=build-win-i686 name=mkldgdet-windows-i686 ;;
    *) echo "build-windows: unknown architecture $arch (x86_64 or i686)" >&2; exit 2 ;;
esac
need=(g++-mingw-w64-$pkg-posix binutils-mingw-w64-$pkg zip)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DMK_TESTS=OFF -DMK_WERROR=ON >/dev/null
cmake --build "$out" --target mkldgdet m7data -j "$(nproc 2>/dev/null || echo 2)"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage"
cp "$out/app/mkldgdet.exe" "$out/tools/m7data.exe" README.md "$stage/"
"$arch-w64-mingw32-strip" "$stage"/*.exe
(cd "$out" && zip -qr "$name.zip" "$name")
echo "built $out/$name.zip"
