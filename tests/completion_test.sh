#!/usr/bin/env bash
# The bash completion of both programs, driven as bash drives it: each case
# sets COMP_WORDS and COMP_CWORD as bash splits the line (at "=" too) and
# compares COMPREPLY, sorted, and whether the reply is taken as file names
# (quoted when inserted, a folder gets "/" and no space).
# Usage: tests/completion_test.sh COMPLETION_DIR MKLDGDET M7DATA
# Exit status 77 (skipped) when bash-completion is not installed.
set -uo pipefail
completions=$(cd "$1" && pwd)
bin_dirs="$(cd "$(dirname "$2")" && pwd):$(cd "$(dirname "$3")" && pwd)"
helpers=/usr/share/bash-completion/bash_completion
if [ ! -r "$helpers" ]; then
    echo "bash-completion is not installed" >&2
    exit 77
fi
PATH="$bin_dirs:$PATH"
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$completions/mkldgdet"
# shellcheck source=/dev/null
source "$completions/m7data"

# compopt works only while readline completes: record what was asked.
compopt_args=""
compopt() {
    local IFS=' '
    compopt_args+=" $*"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p "with space" dataA/inner dataB
touch notes.txt dataA/file.csv

failures=0
# check EXPECTED FILENAMES WORD... : completes the last word. EXPECTED is
# COMPREPLY sorted and joined by "|"; FILENAMES is yes or no (whether the
# reply is taken as file names), or - when it does not matter. The words
# are COMP_WORDS as bash splits the line: "--jobs=" is "--jobs" "=".
check() {
    local expected=$1 filenames=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    # The line as typed: no space around a "=" bash split off.
    local w before=""
    COMP_LINE=""
    for w in "${COMP_WORDS[@]}"; do
        [[ -z $COMP_LINE || $w == = || $before == = ]] || COMP_LINE+=" "
        COMP_LINE+=$w
        before=$w
    done
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    compopt_args=""
    local fn
    fn=$(complete -p "$1" | sed 's/.*-F \([^ ]*\) .*/\1/')
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|')
    local as_files=no
    [[ $compopt_args == *"-o filenames"* ]] && as_files=yes
    if [[ $got != "$expected" || ($filenames != - && $as_files != "$filenames") ]]; then
        echo "FAIL: '${COMP_WORDS[*]}': got '$got' (file names: $as_files)," \
            "expected '$expected' (file names: $filenames)" >&2
        failures=$((failures + 1))
    fi
}

# A folder with a space, a nested folder, and --opt=value split at "=".
check "with space" yes mkldgdet -C wi
check "dataA/inner" yes mkldgdet -C dataA/
check "dataA/inner" yes mkldgdet --directory = dataA/
check "dataA|dataB|with space" yes mkldgdet --directory =
check "notes.txt" yes mkldgdet --check --report = no
check "dataA/file.csv|dataA/inner" yes mkldgdet --check --report dataA/
check "1|2" - mkldgdet --jobs =
check "1|2" - mkldgdet -j ""
check "" - mkldgdet --clients = A
check "--report=|--restore" - mkldgdet --re
check "--directory=" - mkldgdet --di
check "--help" - mkldgdet --yes --he

# m7data: the commands, their options and operands.
check "export" - m7data ex
check "--help|--version" - m7data --
check "generate" - m7data help ge
check "dataA|dataB|with space" yes m7data import ""
check "dataA/inner" yes m7data import sample dataA/
check "with space" yes m7data export dataA wi
check "m7ldgdet|m7ledger" - m7data export dataA out m7l
check "m7ldgdet|m7ledger" - m7data export dataA out m7arch m7l
check "m7custom" - m7data export dataA out m7cu
check "" - m7data repair dataA m7cu
check "m7client" - m7data repair dataA m7cl
check "" - m7data verify dataA ""
check "--clients=|--help|--seed=|--sub-cent" - m7data generate --
check "" - m7data generate --seed =
check "dataA|dataB" yes m7data generate --clients 5 da
check "dataA|dataB" yes m7data generate --clients = 5 da

if [ "$failures" -ne 0 ]; then
    echo "$failures completion cases failed" >&2
    exit 1
fi
echo "completion cases passed"
