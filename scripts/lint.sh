#!/usr/bin/env bash
# Fails on a formatting difference (clang-format) or a clang-tidy finding in
# the project's own sources. Usage: scripts/lint.sh BUILD_DIR, where BUILD_DIR
# holds a compile_commands.json made by clang (scripts/test.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/lint.sh BUILD_DIR}
jobs=$(nproc 2>/dev/null || echo 2)

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

# Only the files the build compiled have compile commands.
mapfile -t units < <(git ls-files '*.cpp' | while read -r f; do
    grep -q "\"file\": \"$PWD/$f\"" "$build/compile_commands.json" && echo "$f"; done)
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 8 clang-tidy -p "$build" --quiet
