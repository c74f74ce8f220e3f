#!/usr/bin/env bash
# Benchmarks, each against its plain counterpart, on data made here. Needs a built tree (scripts/build.sh).
# Usage: bench.sh copy [SIZE_MB] | repairs [SIZE_MB] | conversion [SIZE_MB ...] | stop [SIZE_MB ...]
#        | soak [RUNS] [SIZE_MB] | metadata [SCALE]
# SCALE multiplies 1,000 procedures, 1,000 triggers, 150 views and 150 computed fields (1 unless given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "${1:-}" in
copy)
    size=${2:-1024}
    head -c "${size}M" /dev/urandom >"$work/source.fdb"
    echo "CopyDatabaseFile of ${size} MB, then cp:"
    for run in 1 2 3 4 5; do
        /usr/bin/time -f "copy %e s" "$bin/bench_copy_database_file" "$work/source.fdb" "$work/a.fdb" >/dev/null
        rm -f "$work/a.fdb"
        /usr/bin/time -f "cp   %e s" cp "$work/source.fdb" "$work/b.fdb"
        rm -f "$work/b.fdb"
    done
    ;;
repairs)
    "$root/scripts/make-kit.sh" "$work/program" >/dev/null
    "$bin/bench_repairs" "$work/program" "$work" "${2:-500}"
    ;;
conversion)
    "$root/bench/bench_conversion.sh" "${@:2}"
    ;;
stop)
    "$root/bench/bench_stop.sh" "${@:2}"
    ;;
soak)
    "$root/bench/soak_busy.sh" "${@:2}"
    ;;
metadata)
    # The program's own layout: the kit and the shipped function lists beside it.
    "$root/scripts/make-kit.sh" "$work/program" >/dev/null
    cp -r "$root/DefData" "$work/program/"
    "$bin/bench_metadata_pass" "$work/program" "$work" "${2:-1}"
    ;;
*)
    echo "usage: $0 copy [SIZE_MB] | repairs [SIZE_MB] | conversion [SIZE_MB ...] | stop [SIZE_MB ...]" \
        "| soak [RUNS] [SIZE_MB] | metadata [SCALE]" >&2
    exit 2
    ;;
esac
