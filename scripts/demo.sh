#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample database and converts it in the console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin=${BUILD_DIR:-$root/build}/bin
sample_dir=${BUILD_DIR:-$root/build}/sample
mkdir -p "$sample_dir"
rm -f "$sample_dir"/sample.fdb*
"$root/scripts/make-sample.sh" "$bin" "$sample_dir/sample.fdb"
"$bin/morvane" /DB "$sample_dir/sample.fdb" /S </dev/null
echo "Converted: $sample_dir/sample.fdb (the original is kept as $sample_dir/sample.fdb.bak)"
