#!/usr/bin/env bash
# Times whole mkldgdet runs on generated firms of growing size and prints,
# per size: the run's wall time, the time `cat` takes to read every data file
# of the firm (warm cache), their ratio, the floor (reading the files the run
# reads once, with cat, plus writing as many bytes as the run's output with a
# flush) and the run's ratio to it, the CPU time (and its user and system
# parts), the peak resident memory and the peak anonymous memory (resident
# memory that is no file's: a map of a file it reads is not counted), the
# size of the new ledger-detail index, the keyed-file engine calls per
# client (mkldgdet --stats) and how much the run time and the CPU time grew
# from the size before (when that was half as large). Not a test: it prints
# figures, which vary with the load of the machine.
#
#   bench/run_bench.sh [--bin DIR] [--sizes "2500 5000 10000 20000"] [--runs R]
#                      [--seed S] [--work DIR] [--args "ARGS"]
#
# --bin: where mkldgdet and m7data are (default: build/ of this tree).
# Firms are generated and imported once and kept under --work (default
# $TMPDIR/mkldgdet-bench); a run rebuilds the ledger-detail file in place and
# puts the other files back, so later runs start from the same data. Each
# figure is the median of R runs (default 3). --args adds options to every run
# (e.g. --args "--jobs 1").
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
bindir=build sizes="2500 5000 10000 20000" runs=3 seed=1 work=${TMPDIR:-/tmp}/mkldgdet-bench args=
while [ $# -gt 0 ]; do
    case $1 in
        --bin) bindir=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --args) args=$2; shift 2 ;;
        *) usage ;;
    esac
done
bin() {
    for p in "$bindir/$1" "$bindir/app/$1" "$bindir/tools/$1"; do
        if [ -x "$p" ] && [ -f "$p" ]; then echo "$p"; return; fi
    done
    echo "no $1 in $bindir" >&2; exit 2
}
run=$(bin mkldgdet) data=$(bin m7data)

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "$(uptime)"
printf '%8s %9s %8s %8s %8s %9s %9s %7s %7s %6s %9s %9s %8s %12s %8s %8s\n' clients run_s \
    cat_s run/cat floor_s run/floor cpu_s user_s sys_s cpu% rss_MiB anon_MiB idx_MiB \
    calls/client growth cpu_grow

# Runs the command, sampling its process's anonymous resident memory; prints
# the largest figure seen, in KiB.
peakAnon() {
    "$@" >/dev/null &
    local pid=$! peak=0 kib
    while kill -0 "$pid" 2>/dev/null; do
        for p in $pid $(pgrep -P "$pid"); do
            kib=$(sed -n 's/^RssAnon:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$p/status" 2>/dev/null)
            [ -n "$kib" ] && [ "$kib" -gt "$peak" ] && peak=$kib
        done
        sleep 0.05
    done
    wait "$pid"
    echo "$peak"
}
prevSize= prevRun= prevCpu=
for n in $sizes; do
    dir=$work/firm-$n-s$seed
    if [ ! -f "$dir/ready" ]; then
        rm -rf "$dir"; mkdir -p "$dir"
        "$data" generate "$dir/csv" --clients "$n" --seed "$seed" >/dev/null
        "$data" import "$dir/csv" "$dir/data" >/dev/null
        rm -rf "$dir/csv"
        touch "$dir/ready"
    fi
    files=$(ls "$dir"/data/*.dat "$dir"/data/*.idx)
    inputs=$(ls "$dir"/data/*.dat "$dir"/data/*.idx | grep -v '/m7ldgdet\.')
    cat $files >/dev/null  # warm the cache
    walls= cpus= users= syss= rsss= anons= cats= floors= calls=
    for ((r = 0; r < runs; r++)); do
        s=$(date +%s.%N); cat $files >/dev/null; e=$(date +%s.%N)
        cats+="$(echo "$e - $s" | bc -l)"$'\n'
        # The floor: what the run reads, read once, and what it writes,
        # written once and flushed.
        outBytes=$(cat "$dir"/data/m7ldgdet.dat "$dir"/data/m7ldgdet.idx 2>/dev/null | wc -c)
        s=$(date +%s.%N)
        cat $inputs >/dev/null
        head -c "$outBytes" /dev/zero | dd of="$dir/floor.tmp" bs=1M conv=fsync status=none
        e=$(date +%s.%N)
        rm -f "$dir/floor.tmp"
        floors+="$(echo "$e - $s" | bc -l)"$'\n'
        # shellcheck disable=SC2086 # the extra options split into words
        anons+="$(peakAnon /usr/bin/time -f '%e %U %S %M' -o "$dir/time" "$run" --yes --stats \
            $args -C "$dir/data" 2>"$dir/stderr")"$'\n'
        read -r wall user sys rss <"$dir/time"
        walls+="$wall"$'\n'
        cpus+="$(echo "$user + $sys" | bc -l)"$'\n'
        users+="$user"$'\n'
        syss+="$sys"$'\n'
        rsss+="$rss"$'\n'
        calls=$(sed -n 's/.*: \([0-9]*\) engine calls.*/\1/p' "$dir/stderr")
    done
    wall=$(printf '%s' "$walls" | median)
    cpu=$(printf '%s' "$cpus" | median)
    userT=$(printf '%s' "$users" | median)
    sysT=$(printf '%s' "$syss" | median)
    rss=$(printf '%s' "$rsss" | median)
    anon=$(printf '%s' "$anons" | median)
    catT=$(printf '%s' "$cats" | median)
    floorT=$(printf '%s' "$floors" | median)
    idx=$(wc -c <"$dir/data/m7ldgdet.idx")
    growth=- cpuGrowth=-
    if [ -n "$prevSize" ] && [ $((prevSize * 2)) -eq "$n" ]; then
        growth=$(echo "scale=2; $wall / $prevRun" | bc -l)
        cpuGrowth=$(echo "scale=2; $cpu / $prevCpu" | bc -l)
    fi
    perClient=-
    [ -n "$calls" ] && perClient=$((calls / n))
    printf '%8d %9.2f %8.3f %8.1f %8.3f %9.1f %9.2f %7.2f %7.2f %6.0f %9.1f %9.1f %8.1f %12s %8s %8s\n' \
        "$n" "$wall" "$catT" "$(echo "$wall / $catT" | bc -l)" "$floorT" \
        "$(echo "$wall / $floorT" | bc -l)" "$cpu" "$userT" "$sysT" \
        "$(echo "100 * $cpu / $wall" | bc -l)" "$(echo "$rss / 1024" | bc -l)" \
        "$(echo "$anon / 1024" | bc -l)" "$(echo "$idx / 1048576" | bc -l)" "$perClient" \
        "$growth" "$cpuGrowth"
    prevSize=$n prevRun=$wall prevCpu=$cpu
done
