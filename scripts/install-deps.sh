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
  desktop-file-utils
)

# The 32-bit Firebird kit that serves databases of ODS 8 to 10 runs as a server of its own: it needs the i386
# runtime libraries (libedit2 for its isql, which the tests use) and a kernel that runs 32-bit programs.
i386_packages=(libc6:i386 libstdc++6:i386 libgcc-s1:i386 libicu72:i386 libedit2:i386)

# Installs those of the packages that are not installed yet.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
install_missing "${packages[@]}" "${i386_packages[@]}"

# A kernel without IA-32 emulation answers a 32-bit program with "Exec format error": there user-mode
# emulation runs it, registered for i386 programs only where that is needed.
runs_32bit() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }
if ! runs_32bit; then
  echo "This kernel runs no 32-bit programs: registering user-mode emulation (qemu-i386) for them"
  install_missing qemu-user-static
  [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] ||
    echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      >/proc/sys/fs/binfmt_misc/register
  runs_32bit || { echo "32-bit programs still do not run here" >&2; exit 1; }
fi
