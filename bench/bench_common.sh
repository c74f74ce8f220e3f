# Sourced by the conversion benchmarks: a program directory of its own in a fresh work directory, and the
# generated database. Needs `root` and `bin` set.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program directory of its own, as the program is installed: the binary, DefData and the kit.
program=$work/program
mkdir -p "$program"
cp "$bin/morvane" "$program/"
cp -r "$bin/DefData" "$program/"
"$root/scripts/make-kit.sh" "$program" >/dev/null
# The databases are made, and the roads by hand run, on a kit of their own with Firebird's default settings:
# the program writes its own into its kit.
"$root/scripts/make-kit.sh" "$work/by-hand" >/dev/null
kit=$work/by-hand/FB/fb30
export FIREBIRD=$kit ISC_USER=SYSDBA ISC_PASSWORD=x LC_ALL=C.UTF-8

# Writes what earlier runs left in the page cache out to the disk, so that no run pays for another's writes.
settle() { sync; }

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

# The steps of a conversion's REPORT: name, start (seconds after the conversion began) and length, separated
# by tabs, one per line.
report_steps() {
    sed -n '/^  "steps": \[/,/^  \]/ { s/^ *"name": "\(.*\)",$/\1/p; s/^ *"started": \(.*\),$/\1/p;
        s/^ *"seconds": \(.*\),$/\1/p }' "$1" | paste - - -
}

seconds_now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }


# Refuses sizes that are not whole numbers of megabytes.
require_sizes() {
    local size_mb
    for size_mb in "$@"; do
        if ! [[ "$size_mb" =~ ^[1-9][0-9]*$ ]]; then
            echo "usage: $0 [SIZE_MB ...]" >&2
            exit 2
        fi
    done
}
