#!/usr/bin/env bash
# Builds what runs i686 Windows programs here, where the kernel runs no 32-bit code: Wine's 32-bit
# loader from Debian's i386 packages in a sysroot under RIG_DIR, carried by qemu-i386 from the
# release's backports, and a 64-bit prefix whose syswow64 holds the sysroot's 32-bit DLLs. Each
# stage leaves a stamp, so a second run returns at once. Nothing here is installed system-wide.
# Usage: tools/i686-rig.sh RIG_DIR (then tools/i686-session.sh runs commands in it)
set -euo pipefail

rig=$(realpath -m "${1:?usage: $0 RIG_DIR}")
root=$(cd "$(dirname "$0")/.." && pwd)
sysroot=$rig/sysroot
prefix=$rig/wineprefix
qemu=$rig/qemu

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
apt_options=(-q -o DPkg::Lock::Timeout=900)
# As root, apt downloads as a user of its own, who may not write into the rig's folders; it then
# warns, once for every download, and downloads as root all the same. So it is told to at once.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

if [ ! -f "$sysroot/.complete" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  if ! apt-cache show wine32:i386 >/dev/null 2>&1; then
    "${as_root[@]}" apt-get "${apt_options[@]}" update >/dev/null
  fi
  # The loader and its whole dependency closure, plus the X libraries the display driver opens at
  # run time (recommended only, so the closure leaves them out). The names without an
  # architecture, and the virtual ones in angle brackets, are the host's or stand for others.
  roots=(wine32:i386 libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386
         libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386)
  mapfile -t packages < <(apt-cache depends --recurse --no-recommends --no-suggests \
      --no-conflicts --no-breaks --no-replaces --no-enhances "${roots[@]}" |
    grep -E '^[a-z0-9][a-z0-9.+-]*:i386$' | sort -u)
  # The 32-bit loader talks to the host's wineserver, so both come from the same Wine release.
  wine_version=$(dpkg-query -W -f='${Version}' wine64)
  for i in "${!packages[@]}"; do
    case "${packages[$i]}" in
      wine32:i386 | libwine:i386) packages[$i]+="=$wine_version" ;;
    esac
  done
  echo "i686 rig: downloading ${#packages[@]} i386 packages into $rig/debs"
  rm -rf "$sysroot" "$rig/debs" && mkdir -p "$rig/debs" "$sysroot"
  (cd "$rig/debs" && apt-get "${apt_options[@]}" download "${packages[@]}" >/dev/null)
  for deb in "$rig"/debs/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
  done
  # Without its own cache the guest's ld.so takes the host's /lib32 libc beside the sysroot's.
  ldconfig -r "$sysroot"
  # Wine's PE modules take zlib from the MinGW build that the host's libwine marks as a builtin
  # DLL when it is installed; that step is a maintainer script, which unpacking skips.
  cp /usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll \
     "$sysroot/usr/lib/i386-linux-gnu/wine/i386-windows/"
  touch "$sysroot/.complete"
fi

if [ ! -f "$qemu/.complete" ]; then
  # The release's own qemu-i386 (7.2) takes MAP_FIXED_NOREPLACE for a mere hint, so Wine's
  # reservation of the address space lands its failed tries at the top and then retries in 64 KiB
  # pieces: about two minutes for every process. The backported one honours it. It comes from a
  # private package list (the system's sources are left as they are) and is static, so it runs
  # from where it is unpacked.
  . /etc/os-release
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' "Created-By: Packages" |
           awk -v release="$VERSION_CODENAME" '$2 == release { print $1; exit }')
  [ -n "$mirror" ] || { echo "i686 rig: no package source for $VERSION_CODENAME" >&2; exit 1; }
  lists=$rig/apt
  rm -rf "$lists" "$qemu" && mkdir -p "$lists/lists/partial" "$lists/cache" "$qemu"
  echo "deb $mirror $VERSION_CODENAME-backports main" >"$lists/sources.list"
  private=(-o Dir::Etc::SourceList="$lists/sources.list" -o Dir::Etc::SourceParts=/nonexistent
           -o Dir::State::Lists="$lists/lists" -o Dir::Cache="$lists/cache"
           -o APT::Architectures::=amd64)
  apt-get "${apt_options[@]}" "${private[@]}" update >/dev/null
  (cd "$lists" && apt-get "${apt_options[@]}" "${private[@]}" download \
     "qemu-user/$VERSION_CODENAME-backports" >/dev/null)
  dpkg-deb -x "$lists"/qemu-user_*.deb "$qemu"
  "$qemu/usr/bin/qemu-i386" --version >/dev/null
  touch "$qemu/.complete"
fi

# Wine's 32-bit loader under qemu-i386. Without WINELOADERNOEXEC the loader would re-execute itself
# natively, which this kernel refuses. The loader starts a child of its own kind by executing the
# file named like its argv[0] in its own folder, and one of the other kind by that name with "64"
# added: so the wrapper lives beside the i386 loader and names itself as argv[0].
loader=$sysroot/usr/lib/wine/wine-qemu
cat >"$loader.new" <<EOF
#!/bin/sh
export WINELOADERNOEXEC=1
exec "$qemu/usr/bin/qemu-i386" -0 "$loader" -L "$sysroot" "$sysroot/usr/lib/wine/wine" "\$@"
EOF
chmod +x "$loader.new"
mv "$loader.new" "$loader"
ln -sf /usr/lib/wine/wine64 "${loader}64"
mkdir -p "$rig/bin"
ln -sf "$loader" "$rig/bin/wine"

if [ ! -f "$prefix/.syswow64-complete" ]; then
  # A 64-bit prefix made by the native loader; its wineboot cannot fill syswow64 itself here (it
  # would run 32-bit code in process), so the sysroot's 32-bit DLLs are copied in.
  "$root/tools/wine-session.sh" "$prefix" true
  mkdir -p "$prefix/drive_c/windows/syswow64"
  cp -r "$sysroot"/usr/lib/i386-linux-gnu/wine/i386-windows/. "$prefix/drive_c/windows/syswow64/"
  touch "$prefix/.syswow64-complete"
fi
