#!/usr/bin/env bash
# Installs, from Debian's packages, what building, running and testing Morvane needs.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format-14 clang-tidy-14 clang-tools-14 ccache
  libgtest-dev libgmock-dev
  firebird3.0-server-core firebird3.0-utils firebird3.0-common libfbclient2 firebird-dev
  exfat-fuse exfatprogs
  libicu72 libedit2
  nlohmann-json3-dev
  qt6-base-dev libqscintilla2-qt6-dev xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
