#!/usr/bin/env bash
# Conversions in a row of one generated database on a machine kept busy on purpose: the program and two busy
# loops share one core. Every run must end with exit 0 and a verified result; prints the count and keeps the
# output of any run that did not.
# Needs a built tree (scripts/build.sh), the Firebird 3.0 packages and taskset.
# Usage: soak_busy.sh [RUNS] [SIZE_MB]    (200 runs of about 50 MB unless given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
runs=${1:-200}
size_mb=${2:-50}
source "$root/bench/bench_common.sh"
require_sizes "$runs" "$size_mb"
failed_logs=${FAILED_LOGS:-$(mktemp -d)}

echo "making a database of about ${size_mb} MB..."
make_database "$work/soak.fdb" "$size_mb"

core=0
busy=()
for _ in 1 2; do
    taskset -c "$core" bash -c 'while :; do :; done' &
    busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null; rm -rf "$work"' EXIT

passed=0
for ((run = 1; run <= runs; run++)); do
    rm -rf "$work/run" && mkdir "$work/run"
    cp "$work/soak.fdb" "$work/run/soak.fdb"
    status=0
    taskset -c "$core" "$program/morvane" /DB "$work/run/soak.fdb" /S </dev/null >"$work/run/log" 2>&1 ||
        status=$?
    if [[ $status -eq 0 ]] && grep -q '"passed": true' "$work/run/soak.fdb.report.json"; then
        passed=$((passed + 1))
    else
        cp "$work/run/log" "$failed_logs/run_$run.log"
        echo "run $run: exit $status, output kept in $failed_logs/run_$run.log"
    fi
    ((run % 10 == 0)) && echo "$run runs, $passed passed"
done
echo "${passed} of ${runs} conversions ended with exit 0 and a verified result"
[[ $passed -eq $runs ]]
