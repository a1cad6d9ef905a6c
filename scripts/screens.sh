#!/usr/bin/env bash
# Shows mkldgdet's dialog in tmux at 40, 80 and 200 columns on a copy of the
# sample firm and keeps each screen as text in BUILD_DIR/screens/: the start-up
# question, the main dialog, the box that ends the run, and the terminal
# after the program ended.
# Usage: scripts/screens.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out="$build/screens"
mkdir -p "$out"
work=$(mktemp -d)
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$build/tools/m7data" import sample "$work/data" >/dev/null

capture() { sleep 1; tmux -S "$sock" capture-pane -p -t screens >"$out/$1"; }
for width in 40 80 200; do
    rm -rf "$work/run" && cp -r "$work/data" "$work/run"
    tmux -S "$sock" -f /dev/null new-session -d -s screens -x "$width" -y 24 \
        "'$PWD/$build/app/mkldgdet' -C '$work/run'; echo \"exit status \$?\"; sleep 60"
    capture "$width-question.txt"
    tmux -S "$sock" send-keys -t screens y
    capture "$width-main.txt"
    tmux -S "$sock" send-keys -t screens s
    capture "$width-finished.txt"
    tmux -S "$sock" send-keys -t screens Enter
    capture "$width-after.txt"
    tmux -S "$sock" kill-server >/dev/null 2>&1 || true
done
echo "screens in $out/"
