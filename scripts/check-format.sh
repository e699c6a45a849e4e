#!/usr/bin/env bash
# Fails on any difference between the C++ sources and the layout of .clang-format, naming each
# file and line. `clang-format -i FILE` mends a file.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else  # a copy without its history: every source outside the build folders
  mapfile -t files < <(find . \( -path './build*' -o -path './.git' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print)
fi
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} sources as .clang-format lays them out"
