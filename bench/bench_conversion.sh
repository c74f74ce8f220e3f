#!/usr/bin/env bash
# Times a whole conversion by morvane next to a plain gbak backup plus restore of the same database with the
# same Firebird 3.0 kit. Needs a built tree (scripts/build.sh) and the Firebird 3.0 packages.
# Usage: bench_conversion.sh [SIZE_MB]    (500 unless given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
size_mb=${1:-500}
if ! [[ "$size_mb" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SIZE_MB]" >&2
    exit 2
fi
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

# About 1.2 KB a row on 8 KB pages; the padding is cut from a random text so that record compression
# cannot shrink it.
database=$work/bench.fdb
rows=$((size_mb * 1024 * 1024 / 1200))
batch=50000
echo "making a database of about ${size_mb} MB (${rows} rows)..."
{
    printf "CREATE DATABASE '%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n" "$database"
    echo "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PAD VARCHAR(1000));"
    echo "COMMIT;"
    echo "SET TERM ^;"
    for ((first = 0; first < rows; first += batch)); do
        last=$((first + batch < rows ? first + batch : rows))
        cat <<SQL
EXECUTE BLOCK AS
  DECLARE i INTEGER = $first;
  DECLARE noise VARCHAR(4000) = '';
BEGIN
  WHILE (CHAR_LENGTH(noise) < 3960) DO noise = noise || UUID_TO_CHAR(GEN_UUID());
  WHILE (i < $last) DO
  BEGIN
    INSERT INTO T VALUES (:i, 'row ' || :i, SUBSTRING(:noise FROM 1 + MOD(:i * 37, 2900) FOR 1000));
    i = i + 1;
  END
END^
COMMIT^
SQL
    done
} | isql-fb -q -bail -user SYSDBA >/dev/null
echo "database: $(du -m "$database" | cut -f1) MB"

seconds_now() { date +%s.%N; }

# (a) The whole conversion, in place: the source is kept under ".bak" when it succeeded.
cp "$database" "$work/convert.fdb"
start=$(seconds_now)
"$program/morvane" /DB "$work/convert.fdb" /S </dev/null >"$work/morvane.log" 2>&1
conversion=$(echo "$(seconds_now) - $start" | bc)
if [[ ! -f "$work/convert.fdb.bak" ]]; then
    echo "the conversion did not succeed:" >&2
    tail -n 20 "$work/morvane.log" >&2
    exit 1
fi

# (b) A plain backup and restore of the same database with the same kit.
cp "$database" "$work/plain.fdb"
start=$(seconds_now)
"$kit/gbak" -b "$work/plain.fdb" "$work/plain.fbk"
"$kit/gbak" -c "$work/plain.fbk" "$work/restored.fdb"
plain=$(echo "$(seconds_now) - $start" | bc)

# The conversion's own account of its steps, from the report it writes beside the result.
echo "steps of the conversion (its report):"
sed -n 's/^ *"name": "\(.*\)",$/\1/p; s/^ *"seconds": \(.*\),$/\1/p' "$work/convert.fdb.report.json" |
    paste - - | awk -F'\t' '{ printf "  %-34s %8.2f s\n", $1, $2; if ($1 == "inventory" || $1 == "verification") check += $2 }
                          END { printf "  %-34s %8.2f s\n", "check of the result (both)", check }'
printf "conversion by morvane:  %8.2f s\n" "$conversion"
printf "gbak backup + restore:  %8.2f s\n" "$plain"
printf "ratio:                  %8.2f\n" "$(echo "scale=4; $conversion / $plain" | bc)"
