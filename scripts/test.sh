#!/usr/bin/env bash
# Installs what is missing, checks the layers and the formatting, builds, and runs every test; then runs the
# quick set again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/check-layers.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

# Leak checking stays off: the Firebird engines loaded and unloaded in the process keep memory for good.
BUILD_DIR="$build-sanitize" "$root/scripts/build.sh" -DMORVANE_SANITIZE=ON
(cd "$build-sanitize" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -LE e2e -j"$(nproc)")
