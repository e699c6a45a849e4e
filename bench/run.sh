#!/usr/bin/env bash
# Builds everything, writes the large inputs once into a scratch folder, and runs every benchmark
# (medians of 5 runs), then the peak memory of a million-row import in the whole program.
#
#   bash bench/run.sh                      everything
#   bash bench/run.sh --benchmark_filter=Import     only what matches, in every program
#
# VELMORA_BENCH_INPUTS chooses the scratch folder (default /tmp/velmora-bench, about 60 MB).
# Run it on a quiet machine: the import reads on two threads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

export VELMORA_BENCH_INPUTS="${VELMORA_BENCH_INPUTS:-/tmp/velmora-bench}"
/usr/bin/python3 bench/make_inputs.py "$VELMORA_BENCH_INPUTS"
export QT_QPA_PLATFORM=offscreen

for program in graph calc import project; do
  echo "== velmora_${program}_bench"
  ./build/bench/velmora_${program}_bench --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true "$@" 2>/dev/null | { grep -E "^Benchmark|^-|_median" || true; }
done

sheet="$VELMORA_BENCH_INPUTS/rows-1m.xlsx"
echo "== unzip -p of the million-row sheet, for comparison with BM_InflateSheet"
TIMEFORMAT="%R s"
time (unzip -p "$sheet" xl/worksheets/sheet1.xml >/dev/null)

echo "== peak memory of the program through a million-row import"
./build/bench/velmora_import_peak "$sheet" 2>/dev/null
