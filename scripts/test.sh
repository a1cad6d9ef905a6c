#!/usr/bin/env bash
# Builds the project twice and runs every test in both builds: optimised with
# GCC (Release), and with clang under AddressSanitizer + UndefinedBehaviorSanitizer.
# Warnings are errors in both. Then checks formatting and clang-tidy, and runs
# the engine's fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

run_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -DMK_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

run_build build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMK_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
scripts/lint.sh build-asan
if [ -x scripts/fuzz.sh ]; then
    scripts/fuzz.sh
fi
