#!/usr/bin/env bash
# Fails on an include that points up or sideways in the line of layers:
#   platform < base < firebird < engine < metadata < control < ui < app
# A folder may include its own headers and those of any folder below it; firebird/detail/ is private to
# firebird. app, the program's entry, starts either front end: the console of its own or the wizard of ui.
set -euo pipefail
src=$(cd "$(dirname "$0")/../src" && pwd)
layers=(platform base firebird engine metadata control ui app)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

failures=0
while IFS= read -r file; do
  relative=${file#"$src"/}
  folder=${relative%%/*}
  own=$(rank "$folder")
  while IFS= read -r included; do
    target=${included%%/*}
    if [ "$target" = "$folder" ]; then continue; fi
    other=$(rank "$target")
    reason=""
    if [ "$other" -lt 0 ]; then
      reason="names no layer"
    elif [ "$own" -lt 0 ]; then
      reason="is included from a folder that is no layer"
    elif [ "$other" -ge "$own" ]; then
      reason="points up or sideways"
    elif [[ $included == firebird/detail/* ]]; then
      reason="is private to firebird"
    fi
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
