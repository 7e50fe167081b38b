#!/usr/bin/env bash
# Runs one command inside a private Wine session: its own Xvfb display, its own prefix and one
# persistent wineserver, all started here and ended here by process id, whatever the outcome.
# Usage: tools/wine-session.sh PREFIX_DIR COMMAND [ARGS...]
set -uo pipefail

prefix=$(realpath -m "$1"); shift
export WINEPREFIX="$prefix"
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

xvfb_pid=""
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    "$WINESERVER" -k 2>/dev/null
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap "exit 143" TERM INT HUP

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
export DISPLAY=":$display"

if [ ! -f "$prefix/system.reg" ]; then
  echo "creating the Wine prefix in $prefix"
  mkdir -p "$prefix"
  "$WINELOADER" wineboot -i >/dev/null 2>&1
  "$WINESERVER" -w
fi

"$WINESERVER" -f -p >/dev/null 2>&1 &
server_pid=$!
# Start Wine's own background services now, detached from the command's output: started by the
# first test instead, they would hold that test's output pipe open and stall the test runner.
"$WINELOADER" wineboot >/dev/null 2>&1 </dev/null

"$@"
exit $?
