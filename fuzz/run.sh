#!/usr/bin/env bash
# Runs the XML kit's fuzz target: first every input of the committed corpus once, then fuzzing for
# a bounded time on a working copy of that corpus, which keeps what it finds between runs.
# Usage: fuzz/run.sh FUZZER SECONDS WORK_FOLDER. Fails on any crash, abort or mismatch; the input
# that caused it is left in WORK_FOLDER/artifacts.
set -euo pipefail

fuzzer=$1
seconds=$2
work=$3
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus"
mkdir -p "$work/corpus" "$work/artifacts"

if ! "$fuzzer" "$corpus"/* > "$work/replay.log" 2>&1; then
    cat "$work/replay.log"
    echo "fuzz: a committed input fails"
    exit 1
fi
echo "fuzz: the $(ls "$corpus" | wc -l) committed inputs pass"

cp -n "$corpus"/* "$work/corpus/"
echo "fuzz: fuzzing for $seconds s on $work/corpus"
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -dict="$here/XmlKit.dict" \
    -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus"
