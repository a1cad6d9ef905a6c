#!/usr/bin/env bash
# Runs the utility once on the sample firm: builds mkldgdet and m7data,
# imports sample/ into a fresh scratch directory, rebuilds the ledger detail
# there without questions, and shows where the results are.
#
#   scripts/demo.sh            # uses build/ and scratch/demo-<timestamp>
#   BUILD_DIR=b scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh --no-windows
echo "== Building mkldgdet and m7data in $build/"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target mkldgdet m7data

data="$root/scratch/demo-$(date +%Y%m%d-%H%M%S)"
while [ -e "$data" ]; do data="$data-1"; done
echo "== Importing sample/ into $data"
"$build/tools/m7data" import sample "$data"

echo "== Rebuilding the ledger detail (mkldgdet --yes)"
status=0
"$build/app/mkldgdet" --yes -C "$data" || status=$?
if [ "$status" -ne 0 ]; then
    if [ "$status" -eq 1 ]; then
        echo "mkldgdet failed (exit status 1); see $data/vxerror.log" >&2
    else
        echo "mkldgdet ended without a run (exit status $status)" >&2
    fi
    exit "$status"
fi

"$build/tools/m7data" export "$data" "$data/csv" m7ldgdet >/dev/null
count=$(($(grep -c '' "$data/csv/m7ldgdet.csv") - 1))
echo
echo "== Done: $count ledger detail records created."
echo "   Rebuild log:            $data/rebldLdg.log"
echo "   Ledger detail as CSV:   $data/csv/m7ldgdet.csv"
echo "   Check the data files:   $build/tools/m7data verify $data"
echo "   Interactive dialog on the same data (answer the questions yourself):"
echo "                           $build/app/mkldgdet -C $data"
echo
echo "== The programs are $root/$build/app/mkldgdet and $root/$build/tools/m7data."
echo "   On your own data, with nobody using it (a copy is safest):"
echo "     $build/tools/m7data import YOUR_CSV_DIR YOUR_DATA_DIR   # CSV files: docs/csv-format.md"
echo "     $build/app/mkldgdet -C YOUR_DATA_DIR"
echo "   To install them with their man pages, see \"Install\" in README.md."
