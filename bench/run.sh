#!/usr/bin/env bash
# Builds everything, writes the large inputs once into a scratch folder, and runs every benchmark
# (medians of 5 runs), then the peak memory of a million-row import in the whole program; a whole
# run then measures the program against its floors side by side (bench/ratios.py) and counts the
# instructions of a 100,000-row batch job against the kept count (bench/instructions.py).
#
#   bash bench/run.sh                      everything; the results go to bench/results/
#   bash bench/run.sh --benchmark_filter=Import     only what matches, in every program; the
#                                          results go to a scratch folder and are printed
#
# Each program writes Google Benchmark's JSON (--benchmark_out); bench/results_table.py makes
# bench/results/results.md from it and quotes its main table in docs/developing.md. A full run
# takes about half an hour.
#
# VELMORA_BENCH_INPUTS chooses the scratch folder of the inputs (default /tmp/velmora-bench,
# about 60 MB). VELMORA_BENCH_CPUS runs the benchmarks on those CPUs only (taskset -c, e.g.
# "2,3"), so that other work on a shared machine stays off them. Run it on a quiet machine: the
# import reads on two threads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --bench
bash scripts/build.sh

export VELMORA_BENCH_INPUTS="${VELMORA_BENCH_INPUTS:-/tmp/velmora-bench}"
/usr/bin/python3 bench/make_inputs.py "$VELMORA_BENCH_INPUTS"
export QT_QPA_PLATFORM=offscreen

pin=()
if [[ -n "${VELMORA_BENCH_CPUS:-}" ]]; then pin=(taskset -c "$VELMORA_BENCH_CPUS"); fi
if (($#)); then
  results=$(mktemp -d)
  trap 'rm -rf "$results"' EXIT
else
  results=bench/results
  mkdir -p "$results"
  # The kept instruction count stays: bench/instructions.py --update replaces it.
  find "$results" -maxdepth 1 \( -name '*.json' ! -name instructions.json -o -name '*.txt' \) \
    -delete
fi
echo "${VELMORA_BENCH_CPUS:-all}" >"$results/cpus.txt"
grep -m1 '^CMAKE_BUILD_TYPE:' build/CMakeCache.txt | cut -d= -f2 >"$results/build.txt"
# The machine's load average at the start: other work on it shows in the times.
cut -d' ' -f1-3 /proc/loadavg >"$results/load.txt"

for program in graph calc import project report mixture; do
  echo "== velmora_${program}_bench"
  "${pin[@]}" ./build/bench/velmora_${program}_bench --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out="$results/$program.json" \
    --benchmark_out_format=json "$@" 2>/dev/null | { grep -E "^Benchmark|^-|_median" || true; }
done

sheet="$VELMORA_BENCH_INPUTS/rows-1m.xlsx"
echo "== unzip -p of the million-row sheet, for comparison with BM_InflateSheet"
start=$(date +%s%N)
"${pin[@]}" unzip -p "$sheet" xl/worksheets/sheet1.xml >/dev/null
awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f s\n", ns / 1e9 }' | tee "$results/unzip.txt"

echo "== peak memory of the program through a million-row import"
"${pin[@]}" ./build/bench/velmora_import_peak "$sheet" 2>/dev/null | tee "$results/import_peak.txt"

if (($#)); then
  python3 bench/results_table.py "$results"
  cat "$results/results.md"
else
  echo "== the program against its floors, side by side"
  python3 bench/ratios.py --out "$results" --no-table
  echo "== instructions of the 100,000-row batch job"
  python3 bench/instructions.py
  python3 bench/results_table.py "$results" --quote docs/developing.md
  echo "bench: the tables are in $results/results.md and docs/developing.md"
fi
