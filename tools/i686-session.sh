#!/usr/bin/env bash
# Runs one command in a Wine session on the i686 rig that tools/i686-rig.sh built in RIG_DIR: the
# session's own display and wineserver (tools/wine-session.sh), with Wine's 32-bit loader under
# qemu-i386 as the loader for i686 programs. Usage: tools/i686-session.sh RIG_DIR COMMAND [ARGS...]
set -uo pipefail

rig=$(realpath -m "$1"); shift
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/tools/wine-session.sh" "$rig/wineprefix" env WINELOADER="$rig/bin/wine" \
  WINEDLLPATH="$rig/sysroot/usr/lib/i386-linux-gnu/wine" "$@"
