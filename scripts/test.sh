#!/usr/bin/env bash
# Installs what is missing, checks the layers, the formatting and the desktop entry, builds, checks the names,
# and runs the whole-program tests; then runs the quick set built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
shared=$root/../shared
"$root/scripts/install-deps.sh"
# The fixtures and kits are shared beside the checkout. A clone without them skips the tests that need them,
# naming what is missing; CI has them and must run everything.
if [ ! -d "$shared" ]; then
  if [ "${CI:-}" = true ]; then
    echo "test: $shared is missing; CI runs every test on the shared fixtures and kits" >&2
    exit 1
  fi
  echo "test: $shared is missing: the tests that need its fixtures or kits are skipped" >&2
fi
# The tests' scratch files go to a RAM file system where there is one: their databases commit with forced
# writes, and on a disk the waits for each write to reach it are most of the suite's time.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/morvane-tests.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
"$root/scripts/check-layers.sh"
"$root/scripts/check-format.sh"
# The menu entry the install puts in place, as desktop environments read it.
desktop-file-validate "$root/data/morvane.desktop"
# The whole-program runs use the program as it ships; the quick set runs once, in the sanitizer build.
"$root/scripts/build.sh" -DMORVANE_QUICK_TESTS=OFF
BUILD_DIR="$build" "$root/scripts/check-names.sh"
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

# Leak checking stays off: the Firebird engines loaded and unloaded in the process keep memory for good. Only
# what the quick set runs is built.
BUILD_DIR="$build-sanitize" "$root/scripts/build.sh" -DMORVANE_SANITIZE=ON -DMORVANE_E2E=OFF -DMORVANE_QUICK_TESTS=ON
(cd "$build-sanitize" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -LE e2e -j"$(nproc)")
