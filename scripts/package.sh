#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [build-dir]   (default build/package)
# Leaves ravelle-alerts_<version>_<arch>.deb in the build folder; its dependencies
# are computed from the shared libraries the programs link.
#   sudo apt-get install ./build/package/ravelle-alerts_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build/package}"
cd "$root"

scripts/install-deps.sh
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DRAVELLE_WERROR=ON \
  -DRAVELLE_BUILD_TESTS=OFF -DRAVELLE_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target RavelleAlerts ravelle-sim ravelle_icons
(cd "$dir" && cpack -G DEB)
ls "$dir"/ravelle-alerts_*.deb
