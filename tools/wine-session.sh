#!/usr/bin/env bash
# Runs one command inside a private Wine session: its own Xvfb display, its own prefix and one
# persistent wineserver, all started here and ended here by process id, whatever the outcome.
# Usage: [WINEDEBUG=CHANNELS] tools/wine-session.sh PREFIX_DIR COMMAND [ARGS...]
set -uo pipefail

prefix=$(realpath -m "$1"); shift
# One session per prefix at a time. A second one would find the first one's wineserver holding
# the prefix and use it without a word, and every process of its own would be killed the moment
# the first session ends and ends that server: such a process ends at once, with no output. So a
# second session waits here until the first has ended.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.session-lock"
if ! flock -n 9; then
  echo "wine-session: waiting for the other session on $prefix to end" >&2
  flock 9
fi
export WINEPREFIX="$prefix"
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
# Wine's own traces stay off unless the caller asks the command for some (WINEDEBUG=+seh, say);
# the session's own programs run without them.
command_debug=${WINEDEBUG:--all}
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

# Xvfb picks a free display itself and names it once it listens: sessions started side by side
# (other checkouts' test runs on this machine) cannot pick the same number, whose first owner
# would end the display under the second one.
channel=$(mktemp -u /tmp/wine-session-display.XXXXXX)
mkfifo "$channel"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$channel" >/dev/null 2>&1 &
xvfb_pid=$!
display=""
read -r -t 60 display <"$channel"
rm -f "$channel"
if [ -z "$display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "wine-session: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"

if [ ! -f "$prefix/system.reg" ]; then
  echo "creating the Wine prefix in $prefix"
  mkdir -p "$prefix"
  "$WINELOADER" wineboot -i >/dev/null 2>&1
  "$WINESERVER" -w
fi

"$WINESERVER" -k 2>/dev/null # a server left by a session that was killed outright
"$WINESERVER" -f -p >/dev/null 2>&1 &
server_pid=$!
# Ready once its socket is in the folder it makes current. A Wine program started before that
# starts a server of its own, which ends whenever no program runs: a test process starting just
# then is ended with it.
server_dir=""
for _ in $(seq 600); do
  server_dir=$(readlink "/proc/$server_pid/cwd") || break
  [ -S "$server_dir/socket" ] && break
  sleep 0.1
done
if [ ! -S "$server_dir/socket" ]; then
  echo "wine-session: the wineserver for $prefix did not start" >&2
  exit 1
fi
# No window manager runs on this display, so none ever marks a hidden window withdrawn: Wine's
# X11 driver would wait 2 s for that each time a managed window is hidden (every message box,
# every player window at the end of a case). Unmanaged windows are placed and hidden by Wine
# itself, at once.
if ! grep -q '^"Managed"="N"' "$prefix/user.reg" 2>/dev/null; then
  "$WINELOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
    >/dev/null 2>&1 </dev/null
fi
# Start Wine's own background services now, detached from the command's output: started by the
# first test instead, they would hold that test's output pipe open and stall the test runner.
"$WINELOADER" wineboot >/dev/null 2>&1 </dev/null
# The same holds for the desktop's own process (explorer.exe /desktop): the first program that
# needs the desktop starts it, it inherits that program's output, and it ends only once no program
# has been on the desktop for a second. Started by a test, it kept that test's output open while
# the cases beside it ran on, so the test runner waited for the end of that output for minutes
# after the test had ended. So the session starts the desktop itself, with no output, and keeps
# one program on it for as long as the session lasts: a command prompt reading a pipe that no one
# ever writes to (ended with the wineserver).
holder_pipe=$(mktemp -u /tmp/wine-session-desktop.XXXXXX)
mkfifo "$holder_pipe"
exec 8<>"$holder_pipe"
rm -f "$holder_pipe"
"$WINELOADER" cmd.exe <&8 >/dev/null 2>&1 &
"$WINELOADER" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
desktop_started=no
for pid in $(pgrep -f 'explorer.exe /desktop'); do
  grep -qxz "WINEPREFIX=$prefix" "/proc/$pid/environ" 2>/dev/null && desktop_started=yes
done
if [ "$desktop_started" != yes ]; then
  echo "wine-session: the desktop for $prefix did not start" >&2
  exit 1
fi

WINEDEBUG=$command_debug "$@" 8<&-
exit $?
