#!/usr/bin/env bash
# Fails when a source file differs from what the pinned clang-format makes of it (.clang-format).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
formatter=clang-format-14
cd "$root"
mapfile -t files < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp')
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
  echo "check-format: run $formatter -i on the files named above" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as $formatter formats them"
