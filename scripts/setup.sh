#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need; with --bench,
# also what the benchmarks' comparisons need (bench/run.sh passes it): numpy for the system's
# python3 and valgrind for the instruction count.
# Quick when everything is already there; runs apt-get update only when something is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev qt6-svg-dev
  libzip-dev zlib1g-dev libexpat1-dev libfontconfig-dev libgsf-1-dev libsqlite3-dev libboost-math-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core qt6-translations-l10n
  python3 unzip poppler-utils
  xvfb xdotool openbox x11-utils
  dpkg-dev desktop-file-utils
  clang libclang-rt-14-dev clang-format
)
if [[ "${1:-}" == "--bench" ]]; then packages+=(python3-numpy valgrind); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
