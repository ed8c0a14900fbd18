#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <build-dir> [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: scripts/build.sh <build-dir> [extra cmake args...]" >&2
  exit 2
fi
dir="$1"
shift
# ccache shares its results between clones and build folders: paths inside the
# checkout are hashed relative to it, not by where the clone happens to be.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELLE_WERROR=ON "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
