#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those still missing.
# Safe to run again: a second run finds everything and returns at once. Extra package names given
# as arguments are installed as well (the benchmark's libraries, for `make bench`).
set -euo pipefail

# The shipped DLL is i686; the programs that run under Wine are built for x86_64 as well,
# because Wine's 64-bit loader runs on kernels without 32-bit user-mode support. The DLL (and its
# x86_64 twin) comes from the win32 thread-model compilers, whose runtime asks nothing of Windows
# that XP lacks; the reference host and the tests use the POSIX thread model's std::thread.
# Fonts for what the README's pictures show: Wine's own (its dialogs' text and the caption
# buttons' glyphs), and the Noto fonts with which Chromium draws the pages' Japanese and emoji.
packages=(cmake g++ make googletest libgtest-dev
          g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32
          g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32
          clang libclang-rt-dev libxml2-dev tzdata
          wine wine64 xvfb xauth x11-utils python3 libxml2-utils zip clang-format chromium
          vlc-plugin-base python3-vlc fonts-wine fonts-noto-cjk fonts-noto-color-emoji "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends \
  "${missing[@]}"
