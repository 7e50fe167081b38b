#!/usr/bin/env bash
# Runs one part of a make target and adds its wall time, under a label, to the time log that
# `make test` ends with (TIME_LOG; nothing is noted when it is unset). With PART_LOGS set (as
# `make test` does, whose parts run side by side) the part's output goes to PART_LOGS/LABEL.log
# and only a line when it starts and one when it ends reach the terminal, with the log's tail
# when it failed. The command's own status is the status.
# Usage: tools/timed.sh LABEL COMMAND [ARGS...]
set -uo pipefail

label=$1; shift
start=$(date +%s.%N)
if [ -n "${PART_LOGS:-}" ]; then
  mkdir -p "$PART_LOGS"
  log="$PART_LOGS/${label// /-}.log"
  echo "[ $label ] started (output in $log)"
  "$@" >"$log" 2>&1 </dev/null
  status=$?
else
  "$@"
  status=$?
fi
end=$(date +%s.%N)
seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }')
if [ -n "${PART_LOGS:-}" ]; then
  if [ $status -eq 0 ]; then
    echo "[ $label ] done in $seconds s"
  else
    echo "[ $label ] FAILED after $seconds s; the end of $log:"
    tail -n 150 "$log"
  fi
fi
if [ -n "${TIME_LOG:-}" ]; then
  mkdir -p "$(dirname "$TIME_LOG")"
  printf '%s\t%s\t%s\t%s\n' "$label" "$start" "$end" "$status" >>"$TIME_LOG"
fi
exit $status
