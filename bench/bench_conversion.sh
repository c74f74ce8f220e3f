#!/usr/bin/env bash
# Times whole conversions by morvane against a plain gbak backup plus restore of the same database with the same
# Firebird 3.0 kit, paired run by run, for databases of the given sizes; prints the median time of each step,
# of the conversion and of the plain road, their ratio, and the conversion's peak resident memory.
# Needs a built tree (scripts/build.sh) and the Firebird 3.0 packages.
# Usage: bench_conversion.sh [SIZE_MB ...]    (100 500 2000 unless given; RUNS=3 pairs per size)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
runs=${RUNS:-3}
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(100 500 2000)
source "$root/bench/bench_common.sh"
require_sizes "${sizes[@]}"

# One conversion of a copy of DATABASE: its time, its peak memory and its report's steps go to files of RUN.
convert_once() {
    local database=$1 run=$2 start
    cp "$database" "$work/convert.fdb"
    start=$(seconds_now)
    /usr/bin/time -f "%M" -o "$work/rss.$run" "$program/morvane" /DB "$work/convert.fdb" /S </dev/null \
        >"$work/morvane.log" 2>&1 || true
    echo "$(seconds_now) - $start" | bc >"$work/conversion.$run"
    if [[ ! -f "$work/convert.fdb.bak" ]]; then
        echo "the conversion did not succeed:" >&2
        tail -n 20 "$work/morvane.log" >&2
        exit 1
    fi
    report_steps "$work/convert.fdb.report.json" | cut -f 1,3 >"$work/steps.$run"
    rm -f "$work"/convert.fdb*
}

# A plain backup and restore of a copy of DATABASE with the same kit.
plain_once() {
    local database=$1 run=$2 start
    cp "$database" "$work/plain.fdb"
    start=$(seconds_now)
    "$kit/gbak" -b "$work/plain.fdb" "$work/plain.fbk"
    "$kit/gbak" -c "$work/plain.fbk" "$work/restored.fdb"
    echo "$(seconds_now) - $start" | bc >"$work/plain.$run"
    rm -f "$work/plain.fdb" "$work/plain.fbk" "$work/restored.fdb"
}

for size_mb in "${sizes[@]}"; do
    database=$work/bench.fdb
    echo "== about ${size_mb} MB: making the database..."
    make_database "$database" "$size_mb"
    echo "database: $(du -m "$database" | cut -f1) MB; ${runs} pairs of runs"
    for ((run = 1; run <= runs; run++)); do
        convert_once "$database" "$run"
        plain_once "$database" "$run"
    done
    echo "steps of the conversion (median of its reports):"
    cat "$work"/steps.* | awk -F'\t' '!seen[$1]++ { print $1 }' | while IFS= read -r step; do
        printf "  %-34s %8.2f s\n" "$step" "$(cat "$work"/steps.* | awk -F'\t' -v s="$step" '$1 == s { print $2 }' | median)"
    done
    conversion=$(cat "$work"/conversion.* | median)
    plain=$(cat "$work"/plain.* | median)
    ratios=$(for ((run = 1; run <= runs; run++)); do
        echo "scale=4; $(cat "$work/conversion.$run") / $(cat "$work/plain.$run")" | bc
    done | median)
    printf "conversion by morvane:  %8.2f s\n" "$conversion"
    printf "gbak backup + restore:  %8.2f s\n" "$plain"
    printf "ratio (median of pairs): %7.2f\n" "$ratios"
    printf "peak resident memory:   %8.1f MB\n" "$(echo "scale=1; $(cat "$work"/rss.* | sort -g | tail -n 1) / 1024" | bc)"
    rm -f "$database" "$work"/steps.* "$work"/conversion.* "$work"/plain.* "$work"/rss.*
done
