#!/usr/bin/env bash
# Stop latency: for databases of the given sizes, sends SIGINT in the middle of each step of a conversion and
# times how long the program takes to end after it; prints the worst time per step. Every stopped run must
# end with exit 2, leave the source in its place and no work file behind.
# Needs a built tree (scripts/build.sh) and the Firebird 3.0 packages.
# Usage: bench_stop.sh [SIZE_MB ...]    (50 500 unless given; TRIES=2 stops per step)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
tries=${TRIES:-2}
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(50 500)
source "$root/bench/bench_common.sh"
require_sizes "${sizes[@]}"

# Starts a conversion of a copy of DATABASE in the background, sets `pid`, and returns once its output shows
# its first step: the moment the report's start times count from.
start_conversion() {
    local database=$1
    rm -rf "$work/run" && mkdir "$work/run"
    cp "$database" "$work/run/stop.fdb"
    "$program/morvane" /DB "$work/run/stop.fdb" /S </dev/null >"$work/run/log" 2>&1 &
    pid=$!
    until grep -q ": Copying the database file" "$work/run/log"; do
        kill -0 "$pid" 2>/dev/null || { echo "the conversion ended before its first step" >&2; exit 1; }
        sleep 0.01
    done
}

for size_mb in "${sizes[@]}"; do
    database=$work/bench.fdb
    echo "== about ${size_mb} MB: making the database..."
    make_database "$database" "$size_mb"
    echo "database: $(du -m "$database" | cut -f1) MB; ${tries} stops per step"

    # A whole run gives where each step starts and how long it lasts.
    start_conversion "$database"
    wait "$pid"
    mapfile -t steps < <(report_steps "$work/run/stop.fdb.report.json")
    : >"$work/latencies"
    for step in "${steps[@]}"; do
        IFS=$'\t' read -r name started seconds <<<"$step"
        [[ "$name" == swap ]] && break # past the swap's start a stop is no longer honoured
        for ((try = 1; try <= tries; try++)); do
            start_conversion "$database"
            # Into the step: its middle, moved a little each try.
            sleep "$(echo "$started + $seconds * $try / ($tries + 1)" | bc -l | sed 's/^\./0./')"
            kill -INT "$pid" 2>/dev/null || true
            signalled=$(seconds_now)
            status=0
            wait "$pid" || status=$?
            latency=$(echo "$(seconds_now) - $signalled" | bc)
            if [[ $status -ne 2 ]]; then
                # The run ended before the signal came: nothing to time.
                [[ $status -eq 0 ]] && continue
                echo "a stopped run ended with exit $status:" >&2
                tail -n 20 "$work/run/log" >&2
                exit 1
            fi
            # Nothing swapped: the source under its name at its size (the preparation's attach writes its header
            # and transaction pages), no kept copy beside it.
            if [[ $(stat -c %s "$work/run/stop.fdb") -ne $(stat -c %s "$database") || -e "$work/run/stop.fdb.bak" ]]; then
                echo "a stopped run did not leave its source as it was" >&2
                exit 1
            fi
            leftovers=$(find "$work/run" -name '*CONVERT*' | head -n 1)
            if [[ -n "$leftovers" ]]; then
                echo "a stopped run left a work file: $leftovers" >&2
                exit 1
            fi
            printf '%s\t%s\n' "$name" "$latency" >>"$work/latencies"
        done
    done
    echo "time from SIGINT to the program's end, worst of the stops in each step:"
    awk -F'\t' '!seen[$1]++ { order[++n] = $1 } $2 > worst[$1] { worst[$1] = $2 } { ++count[$1] }
        END { for (i = 1; i <= n; i++) printf "  %-34s %6.2f s  (%d stops)\n", order[i], worst[order[i]], count[order[i]] }' \
        "$work/latencies"
    rm -rf "$database" "$work/run"
done
