#!/usr/bin/env bash
# Makes the sample database from scripts/sample/sample.sql with the Firebird 3.0 kit beside the program.
# Usage: make-sample.sh BIN_DIR DATABASE   (an existing DATABASE is replaced)
set -euo pipefail
if [[ $# -ne 2 ]]; then
    echo "usage: $0 BIN_DIR DATABASE" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
kit=$(cd "$1" && pwd)/FB/fb30
database=$2
rm -f "$database"
{
    printf "SET NAMES UTF8;\nCREATE DATABASE '%s' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1251;\n" "$database"
    cat "$root/scripts/sample/sample.sql"
} | FIREBIRD=$kit isql-fb -q -bail -user SYSDBA
