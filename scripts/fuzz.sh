#!/usr/bin/env bash
# Builds the keyed-file engine's fuzz target with clang (libFuzzer, ASan,
# UBSan) in build-fuzz and runs it for a bounded time over the committed seed
# corpus. Fails on any crash, leak, sanitizer report or hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
CXX=clang++ cmake -S isam/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2 --target isam_fuzz >/dev/null
corpus=build-fuzz/corpus
mkdir -p "$corpus"
cp isam/fuzz/corpus/* "$corpus/"
# The fuzzer's own output goes to build-fuzz/fuzz.log; only its last lines
# are shown, and the whole log when it fails.
log=build-fuzz/fuzz.log
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-fuzz/isam_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ "$corpus" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "fuzzing failed (exit status $status); crash inputs in build-fuzz/" >&2
    exit "$status"
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: $runs inputs in $seconds s, no crash, leak or hang (log: $log)"
