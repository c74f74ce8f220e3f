#!/usr/bin/env bash
# Fails on an include that points up or sideways in the line of layers:
#   platform < base < firebird < engine < metadata < control < ui < app
# A folder may include its own headers and those of any folder below it. Every <folder>/detail/ is private to
# its folder: no other folder includes it, and no public header of the folder passes it on. app, the
# program's entry, starts either front end: the console of its own or the wizard of ui.
set -euo pipefail
src=$(cd "$(dirname "$0")/../src" && pwd)
layers=(platform base firebird engine metadata control ui app)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

# Sets `reason` to why a file in `folder` may not include `included`; empty when it may.
judge() {
  local relative=$1 folder=$2 included=$3
  local target=${included%%/*}
  local own=${rank[$folder]:--1} other=${rank[$target]:--1}
  reason=""
  if [ "$target" = "$folder" ]; then
    if [[ $included == */detail/* && $relative == *.h && $relative != */detail/* ]]; then
      reason="is private to $target: a public header would pass it on"
    fi
  elif [ "$other" -lt 0 ]; then
    reason="names no layer"
  elif [ "$own" -lt 0 ]; then
    reason="is included from a folder that is no layer"
  elif [ "$other" -ge "$own" ]; then
    reason="points up or sideways"
  elif [[ $included == */detail/* ]]; then
    reason="is private to $target"
  fi
}

failures=0
while IFS= read -r file; do
  relative=${file#"$src"/}
  folder=${relative%%/*}
  while IFS= read -r included; do
    judge "$relative" "$folder" "$included"
    if [ -n "$reason" ]; then
      echo "$relative: #include \"$included\" $reason"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) against the line of layers" >&2
  exit 1
fi
echo "check-layers: every include points down the line of layers"
