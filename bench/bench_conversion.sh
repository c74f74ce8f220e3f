#!/usr/bin/env bash
# Times whole conversions by morvane against what a user who knows gbak would type, paired run by run, for
# databases of the given sizes made with the same Firebird 3.0 packages (the roads by hand on their default
# settings):
# - a database source against `gbak -b ... stdout | gbak -c stdin ...` and against a backup to a file and a
#   restore from it;
# - a backup source (a backup of the same database) against one `gbak -c` of it.
# Prints the median time of each step, of each road, the median of the paired ratios, and the peak memory of
# the program and of its child processes (sampled every 0.1 s).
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

# The peak resident memory in kB of process PID alone and of all its descendants together, sampled until it
# ends; written as "program children" to FILE.
sample_memory() {
    local pid=$1 file=$2 own=0 children=0
    while kill -0 "$pid" 2>/dev/null; do
        read -r now_own now_children < <(ps -e -o pid=,ppid=,rss= | awk -v top="$pid" '
            { parent[$1] = $2; rss[$1] = $3 }
            END {
                for (p in rss) {
                    for (q = parent[p]; q != "" && q != 0 && q != top; q = parent[q]) {}
                    if (p == top) own = rss[p]; else if (q == top) sum += rss[p]
                }
                print own + 0, sum + 0
            }')
        ((now_own > own)) && own=$now_own
        ((now_children > children)) && children=$now_children
        sleep 0.1
    done
    echo "$own $children" >"$file"
}

# Runs the command, its time and its peak memory into files named by ROAD and RUN. Every road is sampled alike,
# so that the sampling's own cost falls on each.
sampled() {
    local road=$1 run=$2 start pid
    shift 2
    settle
    start=$(seconds_now)
    "$@" &
    pid=$!
    sample_memory "$pid" "$work/memory.$road.$run" &
    wait "$pid" || true
    wait
    echo "$(seconds_now) - $start" | bc >"$work/$road.$run"
}

# One conversion of a copy of SOURCE (a database or a backup, by its extension), timed and sampled; its
# report's steps go to a file named by ROAD and RUN.
convert_once() {
    local source=$1 road=$2 run=$3
    local copy=$work/convert.${source##*.}
    cp "$source" "$copy"
    sampled "$road" "$run" converted "$copy"
    local report
    report=$(ls "$work"/convert*.report.json 2>/dev/null | head -n 1)
    if ! grep -q '"outcome": "converted"' "$report" 2>/dev/null; then
        echo "the conversion did not succeed:" >&2
        tail -n 20 "$work/morvane.log" >&2
        exit 1
    fi
    report_steps "$report" | cut -f 1,3 >"$work/steps.$road.$run"
    rm -f "$work"/convert*
}

# Started in the background, the run replaces its subshell: the sampled process is the program itself.
converted() { exec "$program/morvane" /DB "$1" /S </dev/null >"$work/morvane.log" 2>&1; }

# The roads by hand with the same kit, each timed and sampled into files named by ROAD and RUN.
timed() {
    sampled "$@"
    rm -f "$work/plain.fbk" "$work/restored.fdb"
}
through_a_file() {
    "$kit/gbak" -b "$1" "$work/plain.fbk"
    "$kit/gbak" -c "$work/plain.fbk" "$work/restored.fdb"
}
piped() { "$kit/gbak" -b "$1" stdout | "$kit/gbak" -c stdin "$work/restored.fdb"; }
restored() { "$kit/gbak" -c "$1" "$work/restored.fdb"; }

median_of() { cat "$work/$1".* | median; }
# The median of the paired ratios ROAD / AGAINST.
ratio() {
    local road=$1 against=$2 run
    for ((run = 1; run <= runs; run++)); do
        echo "scale=4; $(cat "$work/$road.$run") / $(cat "$work/$against.$run")" | bc
    done | median
}
print_steps() {
    local road=$1
    cat "$work"/steps."$road".* | awk -F'\t' '!seen[$1]++ { print $1 }' | while IFS= read -r step; do
        printf "    %-34s %8.2f s\n" "$step" \
            "$(cat "$work"/steps."$road".* | awk -F'\t' -v s="$step" '$1 == s { print $2 }' | median)"
    done
}
print_memory() {
    local road=$1 column=$2
    echo "scale=1; $(cat "$work"/memory."$road".* | awk -v c="$column" '{ print $c }' | sort -g | tail -n 1) / 1024" | bc
}

for size_mb in "${sizes[@]}"; do
    database=$work/bench.fdb
    backup=$work/bench.fbk
    echo "== about ${size_mb} MB: making the database..."
    make_database "$database" "$size_mb"
    "$kit/gbak" -b "$database" "$backup"
    echo "database: $(du -m "$database" | cut -f1) MB, its backup $(du -m "$backup" | cut -f1) MB; ${runs} pairs of runs"
    for ((run = 1; run <= runs; run++)); do
        convert_once "$database" database "$run"
        timed piped "$run" piped "$database"
        timed file "$run" through_a_file "$database"
        convert_once "$backup" backup "$run"
        timed restore "$run" restored "$backup"
    done
    echo "database source, steps (median of its reports):"
    print_steps database
    printf "  conversion by morvane:        %8.2f s\n" "$(median_of database)"
    printf "  gbak -b stdout | gbak -c:     %8.2f s   ratio %5.2f\n" "$(median_of piped)" "$(ratio database piped)"
    printf "  gbak -b to a file, gbak -c:   %8.2f s   ratio %5.2f\n" "$(median_of file)" "$(ratio database file)"
    printf "  peak memory: program %.1f MB, children %.1f MB; the piped gbak %.1f MB\n" \
        "$(print_memory database 1)" "$(print_memory database 2)" "$(print_memory piped 2)"
    echo "backup source, steps (median of its reports):"
    print_steps backup
    printf "  conversion by morvane:        %8.2f s\n" "$(median_of backup)"
    printf "  gbak -c:                      %8.2f s   ratio %5.2f\n" "$(median_of restore)" "$(ratio backup restore)"
    printf "  peak memory: program %.1f MB, children %.1f MB; gbak -c %.1f MB\n" \
        "$(print_memory backup 1)" "$(print_memory backup 2)" "$(print_memory restore 2)"
    rm -f "$database" "$backup" "$work"/steps.* "$work"/memory.* "$work"/database.* "$work"/piped.* \
        "$work"/file.* "$work"/backup.* "$work"/restore.*
done
