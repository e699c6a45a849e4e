#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal build, then again in
# a build with AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails the run,
# and last runs each fuzz harness for 30 s (fuzz/run.sh), where any crash or report fails it.
# All three builds treat compiler warnings as errors (VELMORA_WERROR), and before any of them
# the sources must be laid out as .clang-format says (scripts/check-format.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-format.sh
bash scripts/build.sh -DVELMORA_WERROR=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "test: the same tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
  -DVELMORA_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"

echo "test: each fuzz harness for 30 s"
# fuzz/run.sh configures its build again and keeps the warnings as errors cached here.
cmake -S fuzz -B "${VELMORA_FUZZ_BUILD:-build-fuzz}" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON >/dev/null
bash fuzz/run.sh 30
