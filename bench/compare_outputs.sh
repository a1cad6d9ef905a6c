#!/usr/bin/env bash
# Runs two builds of mkldgdet on the same generated firms and compares
# everything a run leaves behind, byte by byte: every data file (exported as
# CSV, so that the ledger-detail records and their serial numbers are
# compared, as are the ledger and payment-allocation files put back at the
# end), the rebuild log with its detail lines (run time masked), and what the
# program printed (messages, final count) with its exit status.
#
#   bench/compare_outputs.sh OLD_BIN_DIR NEW_BIN_DIR [--clients N] [--seeds "1 2 3"] [--work DIR]
#                            [--old-args "ARGS"] [--new-args "ARGS"]
#
# A BIN_DIR holds mkldgdet and m7data (a build directory works too: app/ and
# tools/ are looked in). --old-args and --new-args add options to the runs of
# one side (e.g. --new-args "--jobs 1"). Exit status 0 when every firm gives
# identical output.
set -euo pipefail

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
[ $# -ge 2 ] || usage
old=$1 new=$2; shift 2
clients=300 seeds="1 2 3 4 5 6" work=${TMPDIR:-/tmp}/mkldgdet-compare oldArgs= newArgs=
while [ $# -gt 0 ]; do
    case $1 in
        --clients) clients=$2; shift 2 ;;
        --seeds) seeds=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --old-args) oldArgs=$2; shift 2 ;;
        --new-args) newArgs=$2; shift 2 ;;
        *) usage ;;
    esac
done

bin() {  # bin DIR NAME: the program NAME of a build or a plain directory
    for p in "$1/$2" "$1/app/$2" "$1/tools/$2"; do
        if [ -x "$p" ] && [ -f "$p" ]; then echo "$p"; return; fi
    done
    echo "no $2 in $1" >&2; exit 2
}
oldRun=$(bin "$old" mkldgdet) oldData=$(bin "$old" m7data)
newRun=$(bin "$new" mkldgdet) newData=$(bin "$new" m7data)

status=0
for seed in $seeds; do
    w=$work/s$seed-n$clients
    rm -rf "$w"; mkdir -p "$w"
    "$newData" generate "$w/csv" --clients "$clients" --seed "$seed" >/dev/null
    for side in old new; do
        if [ $side = old ]; then
            run=$oldRun data=$oldData args=$oldArgs
        else
            run=$newRun data=$newData args=$newArgs
        fi
        "$data" import "$w/csv" "$w/$side" >/dev/null
        rc=0
        # shellcheck disable=SC2086 # the extra options split into words
        wvxiOpt=mkLdgDetLog "$run" --yes $args -C "$w/$side" >"$w/$side.stdout" 2>"$w/$side.stderr" || rc=$?
        mkdir -p "$w/$side.out"
        "$data" export "$w/$side" "$w/$side.out" >/dev/null
        sed -E 's/run at [0-9]+:[0-9]+ [AP]M on [0-9/]+/run at TIME/' "$w/$side/rebldLdg.log" \
            >"$w/$side.out/rebldLdg.log"
        # Progress lines depend on timing; the rest of what was printed must not.
        grep -v -e '^Progress:' -e '^Current Client:' "$w/$side.stderr" >"$w/$side.out/stderr" || true
        cp "$w/$side.stdout" "$w/$side.out/stdout"
        echo "$rc" >"$w/$side.out/exit"
        ls "$w/$side" | sort >"$w/$side.out/files"
    done
    if diff -r -q "$w/old.out" "$w/new.out" >/dev/null; then
        echo "seed $seed, $clients clients: identical ($(($(wc -l <"$w/new.out/m7ldgdet.csv") - 1)) ledger-detail records)"
        rm -rf "$w"
    else
        echo "seed $seed, $clients clients: DIFFERENT (kept in $w)"
        diff -r -q "$w/old.out" "$w/new.out" | head
        status=1
    fi
done
exit $status
