#!/usr/bin/env bash
# Cross-builds the Windows programs and the test programs of every layer,
# runs the tests under Wine, then drives mkldgdet.exe through its dialogs
# under Wine and Xvfb and compares what it writes with the Linux build's on
# the same data sets. Screenshots of each dialog are left in
# build-win-test/e2e/. The test build has the fault seam compiled in, so it
# has a folder of its own apart from build-windows.sh's; it reuses its Wine
# prefix from one run to the next.
#
# Exit status: 0 when every check held, 1 when one failed, 77 (with a
# message) when the cross toolchain, Wine or Xvfb cannot be installed.
# Every Wine and X step runs under a time limit, and the Wine server of the
# test prefix is stopped at the end, so a hung dialog cannot hang the caller.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
win=build-win-test
linux=${MK_LINUX_BUILD:-build}

need=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine xvfb x11-utils imagemagick)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if ! { $sudo apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive \
            $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }; then
        echo "test-windows: SKIPPED: cannot install ${missing[*]} (MinGW-w64 cross toolchain, Wine, Xvfb)"
        exit 77
    fi
fi

# Only what the tests run: the test program of each layer, both programs
# and the dialog driver. Release carries no debug information, which keeps
# the static links small and quick.
tests=(platform_tests common_tests isam_tests data_tests rebuild_tests app_tests tools_tests)
t0=$(date +%s)
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DMK_WERROR=ON -DMK_FAULT_INJECTION=ON >/dev/null
cmake --build "$win" --target "${tests[@]}" mkldgdet m7data dialog_driver -j 2
# The Linux programs the outputs are compared with.
if [ ! -f "$linux/CMakeCache.txt" ]; then
    cmake -S . -B "$linux" -DMK_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$linux" --target mkldgdet m7data -j 2 >/dev/null
t1=$(date +%s)

export WINEPREFIX="$root/$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
e2e="$root/$win/e2e"
rm -rf "$e2e"
mkdir -p "$e2e"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
shooter=""
cleanup() {
    [ -n "$shooter" ] && kill "$shooter" 2>/dev/null
    timeout 30 wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
if ! xdpyinfo >/dev/null 2>&1; then
    echo "test-windows: Xvfb did not start on $display"
    exit 1
fi

# The prefix is made once, with the display up: a first start of a windowed
# program in a prefix booted without one takes over a minute.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 wineboot -i >/dev/null 2>&1
    echo "test-windows: Wine prefix created in $(($(date +%s) - t1)) s"
fi
# This Wine looks for its own fonts (fonts-wine) in the prefix's font folder
# only; without them it draws the dialogs in a wider font that cuts labels.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ] && [ ! -e "$fonts/sserife.fon" ]; then
    ln -sf /usr/share/wine/fonts/* "$fonts/"
fi
# The programs run in Wine's virtual desktop, which draws the windows' frames
# (caption, icon, title-bar buttons) the way Windows does.
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
    >/dev/null 2>&1
t2=$(date +%s)

# Tests that start a child process through a POSIX shell run on Linux only.
unit=0
(cd "$win" && GTEST_FILTER='-ErrorHandlerProcess.*:LockContentionTest.*:ImportFaultTest.*' \
    ctest --output-on-failure --timeout 600 -j 2) || unit=1
t3=$(date +%s)

winpath() { timeout 60 winepath -w "$1"; }

# Answers the driver's requests for screenshots.
(while true; do
    for want in "$e2e"/*.want; do
        [ -e "$want" ] || continue
        timeout 30 import -window root "${want%.want}.png" && rm -f "$want"
    done
    sleep 0.2
done) &
shooter=$!

scenario() {  # NAME DATA_DIR [ENV...]
    local name=$1 dir=$2; shift 2
    echo "== $name"
    env "$@" timeout 240 wine "$root/$win/tests/win32/dialog_driver.exe" \
        "$name" "$(winpath "$root/$win/app/mkldgdet.exe")" "$(winpath "$dir")" \
        "$(winpath "$e2e")" | tee "$e2e/$name.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] && ! grep -q '^FAIL' "$e2e/$name.txt"
}
mask() { sed -E 's/run at [0-9:]+ [AP]M on [0-9/]+/run at TIME/' "$1"; }
failed=()

# The same sample firm on both systems: imported by each system's m7data.
"$linux/tools/m7data" import sample "$e2e/linux-data" >/dev/null
timeout 120 wine "$win/tools/m7data.exe" import sample "$(winpath "$e2e/windows-data")" >/dev/null
"$linux/app/mkldgdet" --yes -C "$e2e/linux-data" 2>"$e2e/linux-run.txt"
scenario run "$e2e/windows-data" || failed+=(run)

# m7data words a system error as Windows does, not as the C library would:
# a missing folder, and a file where a folder should be (read, and created).
touch "$e2e/plain"
while IFS='|' read -r what args path; do
    out=$(timeout 60 wine "$win/tools/m7data.exe" $args 2>&1 >/dev/null | tr -d '\r' || true)
    if [[ $out == "m7data: $path: "* && $out != *"No such file"* && $out != *"Not a directory"* &&
        $out != *"filesystem error"* ]]; then
        echo "ok   m7data, $what: $out"
    else
        echo "FAIL m7data, $what: $out"
        failed+=(m7data-errors)
    fi
done <<EOF2
missing folder|verify $(winpath "$e2e/missing")|$(winpath "$e2e/missing")
file for a folder|verify $(winpath "$e2e/plain")|$(winpath "$e2e/plain")
file in the path of a new folder|export $(winpath "$e2e/windows-data") $(winpath "$e2e/plain/csv")|$(winpath "$e2e/plain/csv")
EOF2

# Started from the desktop, without a console: every refusal in a window.
"$linux/tools/m7data" import sample "$e2e/refusal-data" >/dev/null
scenario refusals "$e2e/refusal-data" || failed+=(refusals)

for side in linux windows; do
    "$linux/tools/m7data" export "$e2e/$side-data" "$e2e/$side-csv" m7ldgdet >/dev/null
done
if cmp "$e2e/linux-csv/m7ldgdet.csv" "$e2e/windows-csv/m7ldgdet.csv" &&
    diff <(mask "$e2e/linux-data/rebldLdg.log") <(mask "$e2e/windows-data/rebldLdg.log"); then
    echo "ok   ledger-detail export and rebuild log equal the Linux build's"
else
    failed+=(run-output)
fi

# A failure in the middle of the run (the third write: the creation of the
# new ledger-detail file, after the backups are made) shows the fatal-error
# dialog, after which the backups are left behind and the next run offers
# to restore them.
"$linux/tools/m7data" import sample "$e2e/fault-data" >/dev/null
scenario fatal "$e2e/fault-data" MKLDGDET_FAULT=write:3:112 || failed+=(fatal)
scenario backups "$e2e/fault-data" || failed+=(backups)
t4=$(date +%s)

# A generated firm: imported on each system; the Windows program rebuilds
# the Linux import (without questions). The data files are not compared byte
# for byte: each carries a random id chosen when it is created. Each system
# checks the other's files instead, and their contents are compared through
# the export.
gen="$e2e/generated"
"$linux/tools/m7data" generate "$gen/csv" --clients 300 --seed 3 >/dev/null
"$linux/tools/m7data" import "$gen/csv" "$gen/linux-import" >/dev/null
timeout 120 wine "$win/tools/m7data.exe" import "$(winpath "$gen/csv")" \
    "$(winpath "$gen/windows-import")" >/dev/null
for side in linux windows; do
    "$linux/tools/m7data" export "$gen/$side-import" "$gen/$side-import-csv" >/dev/null
done
if "$linux/tools/m7data" verify "$gen/windows-import" >/dev/null &&
    timeout 120 wine "$win/tools/m7data.exe" verify "$(winpath "$gen/linux-import")" >/dev/null &&
    diff -r "$gen/linux-import-csv" "$gen/windows-import-csv"; then
    echo "ok   generated firm: each system reads the other's import, and both hold the same records"
else
    failed+=(generated-import)
fi
# The dialog in the middle of a run, held while the driver photographs it:
# a firm of its own, large enough for the run to report many positions on
# the way.
"$linux/tools/m7data" generate "$gen/during-csv" --clients 2000 --seed 3 >/dev/null
"$linux/tools/m7data" import "$gen/during-csv" "$gen/during" >/dev/null
scenario during "$gen/during" || failed+=(during)
cp -r "$gen/linux-import" "$gen/linux-run"
cp -r "$gen/linux-import" "$gen/windows-run"
"$linux/app/mkldgdet" --yes -C "$gen/linux-run" 2>/dev/null
(cd "$gen/windows-run" && timeout 300 wine "$root/$win/app/mkldgdet.exe" --yes 2>/dev/null) ||
    failed+=(generated-run)
for side in linux windows; do
    "$linux/tools/m7data" export "$gen/$side-run" "$gen/$side-csv" >/dev/null
done
if diff -r "$gen/linux-csv" "$gen/windows-csv" &&
    diff <(mask "$gen/linux-run/rebldLdg.log") <(mask "$gen/windows-run/rebldLdg.log"); then
    echo "ok   generated firm: every export and the rebuild log equal the Linux build's"
else
    failed+=(generated-output)
fi
t5=$(date +%s)

echo "test-windows: build $((t1 - t0)) s, Wine prefix $((t2 - t1)) s, unit tests under Wine $((t3 - t2)) s," \
     "dialogs end to end $((t4 - t3)) s, generated firm $((t5 - t4)) s; screenshots in $e2e"
if [ ${#failed[@]} -gt 0 ]; then
    echo "test-windows: checks failed: ${failed[*]} (see above)"
    exit 1
fi
if [ "$unit" -ne 0 ]; then
    echo "test-windows: unit tests failed under Wine (see above)"
    exit 1
fi
