#!/usr/bin/env bash
# Installs what is missing, builds a Release of what the package holds in build-package/, and
# makes the Debian package build-package/velmora_<version>_<arch>.deb from it. Install it with
#   sudo apt-get install ./build-package/velmora_*.deb
# (apt-get fetches the libraries it depends on), remove it with sudo apt-get remove velmora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Debian's hardening flags, as a package built by Debian's own tools gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# A Release at -O2, the optimisation every test runs with: the packaged program draws the same
# picture, bit for bit, as the one the tests check.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  "${launcher[@]}" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-package -j"$(nproc)" --target velmora_installables
rm -f build-package/velmora_*.deb
(cd build-package && cpack -G DEB)
ls -l build-package/velmora_*.deb
