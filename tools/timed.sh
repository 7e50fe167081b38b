#!/usr/bin/env bash
# Runs a command and adds its wall time, under a label, to the time log that `make test` ends with
# (TIME_LOG, by default build/time.log). The command's own status is the status.
# Usage: tools/timed.sh LABEL COMMAND [ARGS...]
set -uo pipefail

label=$1; shift
log=${TIME_LOG:-build/time.log}
mkdir -p "$(dirname "$log")"
start=$(date +%s.%N)
"$@"
status=$?
end=$(date +%s.%N)
printf '%s\t%s\t%s\t%s\n' "$label" "$start" "$end" "$status" >>"$log"
exit $status
