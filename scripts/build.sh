#!/usr/bin/env bash
# Configures and builds Morvane into build/ (or $BUILD_DIR); extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
cmake --build "$build"
"$root/scripts/make-kit.sh" "$build/bin"
