#!/usr/bin/env bash
# Formats each man page given and fails when man or groff warns about any of
# them (a macro it does not know, a line it cannot break, a bad escape).
# Usage: scripts/check-man.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || status=1
    if [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        status=1
    fi
done
exit "$status"
