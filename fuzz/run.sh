#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for SECONDS (default 30) on a copy of
# its seed corpus in fuzz/corpus/<harness>/. Any crash, leak, sanitizer report or input slower
# than 10 s fails the run; the input that did it is kept in build-fuzz/artifacts/. Leaks inside
# the libraries we read with, not in our code, are listed in fuzz/lsan.supp.
#   fuzz/run.sh          every harness for 30 s
#   fuzz/run.sh 3600     every harness for an hour
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${VELMORA_FUZZ_BUILD:-build-fuzz}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
for harness in workbook_read sheet_scan convert_text assay_rules analysis_file mixture; do
  mkdir -p "$work/$harness"
  cp fuzz/corpus/"$harness"/* "$work/$harness/"
  # A harness may come with a dictionary of the tokens of its format.
  dict=()
  if [[ -f fuzz/$harness.dict ]]; then dict=(-dict="fuzz/$harness.dict"); fi
  echo "fuzz: $harness for ${seconds} s"
  status=0
  # Full stacks for every allocation, so that the suppressions can name the libgsf function
  # (glib is built without frame pointers).
  ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
  LSAN_OPTIONS=suppressions="$PWD/fuzz/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TMPDIR="$work" "$build/fuzz_$harness" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$build/artifacts/$harness-" "${dict[@]}" \
      "$work/$harness" >"$work/$harness.log" 2>&1 || status=$?
  grep -E "^Done|stat::number_of_executed_units|stat::peak_rss_mb" "$work/$harness.log" || true
  if ((status != 0)); then
    tail -n 60 "$work/$harness.log"
    echo "fuzz: $harness failed; the input is in $build/artifacts/" >&2
    exit 1
  fi
done
