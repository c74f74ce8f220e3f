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
for size_mb in "${sizes[@]}"; do
    if ! [[ "$size_mb" =~ ^[1-9][0-9]*$ ]]; then
        echo "usage: $0 [SIZE_MB ...]" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program directory of its own, as the program is installed: the binary, DefData and the kit.
program=$work/program
mkdir -p "$program"
cp "$bin/morvane" "$program/"
cp -r "$bin/DefData" "$program/"
"$root/scripts/make-kit.sh" "$program" >/dev/null
kit=$program/FB/fb30
export FIREBIRD=$kit ISC_USER=SYSDBA ISC_PASSWORD=x LC_ALL=C.UTF-8

# Rows of TABLE from FIRST to LAST made by one block; VALUES is the row's expression list over i, noise (a
# random text, so that record compression cannot shrink the padding) and bytes (random bytes, no text).
insert_block() {
    local table=$1 first=$2 last=$3 values=$4
    cat <<SQL
EXECUTE BLOCK AS
  DECLARE i INTEGER = $first;
  DECLARE noise VARCHAR(4000) = '';
  DECLARE bytes VARCHAR(4000) CHARACTER SET OCTETS = '';
BEGIN
  WHILE (CHAR_LENGTH(noise) < 3960) DO noise = noise || UUID_TO_CHAR(GEN_UUID());
  WHILE (OCTET_LENGTH(bytes) < 3960) DO bytes = bytes || GEN_UUID();
  WHILE (i < $last) DO
  BEGIN
    INSERT INTO $table VALUES ($values);
    i = i + 1;
  END
END^
COMMIT^
SQL
}

# ROWS rows of TABLE in blocks of 50,000.
fill() {
    local table=$1 rows=$2 values=$3 batch=50000 first
    for ((first = 0; first < rows; first += batch)); do
        insert_block "$table" "$first" $((first + batch < rows ? first + batch : rows)) "$values"
    done
}

# Of the size: 60% a wide table, 15% a narrow one with many rows, 15% text BLOBs, 10% binary BLOBs, and a small
# lookup table; NOT NULL columns in each.
make_database() {
    local database=$1 size_mb=$2 bytes=$(($2 * 1024 * 1024))
    {
        printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n" "$database"
        echo "CREATE TABLE KIND (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT NULL);"
        echo "CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY, KIND INTEGER NOT NULL, NAME VARCHAR(40),"
        echo "  PAD VARCHAR(1000) NOT NULL);"
        echo "CREATE TABLE NARROW (ID INTEGER NOT NULL PRIMARY KEY, WIDE_ID INTEGER NOT NULL, QTY INTEGER,"
        echo "  PRICE NUMERIC(15, 2) NOT NULL, MADE TIMESTAMP);"
        echo "CREATE TABLE NOTE (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE 1 NOT NULL);"
        echo "CREATE TABLE PICTURE (ID INTEGER NOT NULL PRIMARY KEY, DATA BLOB SUB_TYPE 0);"
        echo "COMMIT;"
        echo "SET TERM ^;"
        fill KIND 100 ":i, 'kind ' || :i"
        fill WIDE $((bytes * 60 / 100 / 1200)) \
            ":i, MOD(:i, 100), 'row ' || :i, SUBSTRING(:noise FROM 1 + MOD(:i * 37, 2900) FOR 1000)"
        fill NARROW $((bytes * 15 / 100 / 60)) \
            ":i, MOD(:i * 7, 1000), MOD(:i, 50), :i / 100.0, DATEADD(MOD(:i, 5000) MINUTE TO TIMESTAMP '2001-01-01')"
        fill NOTE $((bytes * 15 / 100 / 3000)) ":i, SUBSTRING(:noise FROM 1 + MOD(:i * 13, 900) FOR 3000)"
        fill PICTURE $((bytes * 10 / 100 / 3000)) ":i, SUBSTRING(:bytes FROM 1 + MOD(:i * 11, 900) FOR 3000)"
    } | isql-fb -q -bail -user SYSDBA >/dev/null
}

seconds_now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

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
    sed -n '/^  "steps": \[/,/^  \]/ { s/^ *"name": "\(.*\)",$/\1/p; s/^ *"seconds": \(.*\),$/\1/p }' \
        "$work/convert.fdb.report.json" | paste - - >"$work/steps.$run"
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
