#!/usr/bin/env bash
# Runs the XML kit's benchmark from a built bench folder (make bench builds it) and writes its
# results table to FOLDER/results.md, printing it too. Three parts: timings (Google Benchmark,
# repeated and interleaved; medians), peak memory and first-run times (a child process per case,
# a few rounds) and instruction counts of one build and save of 10,000 tracks under callgrind.
# Usage: bench/run.sh FOLDER [--tracks=N,N,...]   (the sizes default to 1,000 up to 1,000,000;
# BENCH_REPETITIONS and BENCH_MEMORY_ROUNDS change the 15 repetitions and 3 rounds)
set -euo pipefail

folder=${1:?usage: bench/run.sh FOLDER [--tracks=N,N,...]}
sizes=("${@:2}")
program=$folder/bench/xml_kit_bench
# Short, many and shuffled: the machine may be shared. Fewer on a machine too loaded for 15.
repetitions=${BENCH_REPETITIONS:-15}
memory_rounds=${BENCH_MEMORY_ROUNDS:-3}
here=$(dirname "$0")

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" > "$folder/machine.txt"

echo "== timings ($repetitions repetitions of each case, interleaved)"
"$program" "${sizes[@]}" --benchmark_repetitions=$repetitions --benchmark_min_time=0.1 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$folder/times.json" --benchmark_out_format=json

echo "== peak memory and first runs ($memory_rounds rounds)"
for round in $(seq 1 $memory_rounds); do
    "$program" "${sizes[@]}" --memory="$folder/memory.$round.json" > /dev/null
done

echo "== instructions at 10,000 tracks (callgrind)"
for writer in kit pugixml libxml2; do
    valgrind --tool=callgrind --callgrind-out-file="$folder/callgrind.$writer.out" \
        --collect-atstart=no --toggle-collect='*MeasuredWrite*' \
        "$program" --once=$writer --tracks=10000 2> "$folder/callgrind.$writer.log"
done

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$folder/machine.txt"
python3 "$here/report.py" "$folder" > "$folder/results.md"
cat "$folder/results.md"
