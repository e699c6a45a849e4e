#!/usr/bin/env bash
# Configures and builds everything (program, tools, tests) into build/. Arguments go to CMake's
# configure step: scripts/test.sh passes -DVELMORA_WERROR=ON. CMake keeps them in build/ for the
# next builds.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)"
