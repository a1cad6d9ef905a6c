#!/usr/bin/env bash
# Cross-builds the Windows programs and the test programs of every layer,
# runs the tests under Wine, then drives mkldgdet.exe through its dialogs
# under Wine and Xvfb and compares its ledger-detail file with the Linux
# build's on the same data set. Screenshots of each dialog are left in
# build-win-test/e2e/. The test build has the fault seam compiled in, so it
# has a folder of its own apart from build-windows.sh's. Skips (exit 0, with
# a message) when the cross toolchain or Wine cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
win=build-win-test

need=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb imagemagick)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if ! { $sudo apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive \
            $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }; then
        echo "test-windows: SKIPPED: cannot install ${missing[*]} (MinGW-w64 cross toolchain, Wine, Xvfb)"
        exit 0
    fi
fi

t0=$(date +%s)
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DMK_WERROR=ON -DMK_FAULT_INJECTION=ON >/dev/null
cmake --build "$win" -j "$(nproc 2>/dev/null || echo 2)"
t1=$(date +%s)

export WINEPREFIX="$root/$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
first_boot=""
if [ ! -d "$WINEPREFIX" ]; then
    DISPLAY= wineboot -i >/dev/null 2>&1
    first_boot=" (Wine prefix created: $(($(date +%s) - t1)) s)"
fi
t2=$(date +%s)

# Tests that start a child process through a POSIX shell run on Linux only.
export GTEST_FILTER='-ErrorHandlerProcess.*:LockContentionTest.*:ImportFaultTest.*'
unit=0
(cd "$win" && ctest --output-on-failure --timeout 600 -j 2) || unit=1
t3=$(date +%s)

# End to end, under Xvfb (without a window manager: windows show no frames).
e2e="$root/$win/e2e"
rm -rf "$e2e"
mkdir -p "$e2e"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
shooter=""
cleanup() {
    [ -n "$shooter" ] && kill "$shooter" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
# Answers the driver's requests for screenshots.
(while true; do
    for want in "$e2e"/*.want; do
        [ -e "$want" ] || continue
        import -window root "${want%.want}.png" && rm -f "$want"
    done
    sleep 0.2
done) &
shooter=$!

linux=build
cmake -S . -B "$linux" -DMK_WERROR=ON >/dev/null
cmake --build "$linux" --target mkldgdet m7data -j 2 >/dev/null

scenario() {  # NAME DATA_DIR [ENV...]
    local name=$1 dir=$2; shift 2
    echo "== $name"
    env "$@" wine "$root/$win/tests/win32/dialog_driver.exe" \
        "$name" "$(winepath -w "$root/$win/app/mkldgdet.exe")" "$(winepath -w "$dir")" \
        "$(winepath -w "$e2e")" | tee "$e2e/$name.txt"
    ! grep -q '^FAIL' "$e2e/$name.txt"
}

# The same sample firm on both systems: imported by each system's m7data.
"$linux/tools/m7data" import sample "$e2e/linux-data" >/dev/null
wine "$win/tools/m7data.exe" import sample "$(winepath -w "$e2e/windows-data")" >/dev/null
"$linux/app/mkldgdet" --yes -C "$e2e/linux-data" 2>"$e2e/linux-run.txt"
failed_scenarios=""
scenario run "$e2e/windows-data" || failed_scenarios+=" run"
for side in linux windows; do
    "$linux/tools/m7data" export "$e2e/$side-data" "$e2e/$side-csv" m7ldgdet >/dev/null
done
cmp "$e2e/linux-csv/m7ldgdet.csv" "$e2e/windows-csv/m7ldgdet.csv"
mask() { sed -E 's/run at [0-9:]+ [AP]M on [0-9/]+/run at TIME/' "$1"; }
diff <(mask "$e2e/linux-data/rebldLdg.log") <(mask "$e2e/windows-data/rebldLdg.log")
echo "ok   ledger-detail export and rebuild log equal the Linux build's"

# A failure in the middle of the run shows the fatal-error dialog, after
# which the backups are left behind and block the next run.
cp -r "$e2e/linux-data" "$e2e/fault-data"
scenario fatal "$e2e/fault-data" MKLDGDET_FAULT=move:1:112 || failed_scenarios+=" fatal"
scenario backups "$e2e/fault-data" || failed_scenarios+=" backups"
t4=$(date +%s)

echo "test-windows: build $((t1 - t0)) s$first_boot, unit tests under Wine $((t3 - t2)) s," \
     "dialogs end to end $((t4 - t3)) s; screenshots in $e2e"
if [ -n "$failed_scenarios" ]; then
    echo "test-windows: dialog checks failed in:$failed_scenarios (see above)"
    exit 1
fi
if [ "$unit" -ne 0 ]; then
    echo "test-windows: unit tests failed under Wine (see above)"
    exit 1
fi
