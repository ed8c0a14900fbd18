#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests.
#
#   scripts/test.sh                 every test twice: a normal build and a build under
#                                   AddressSanitizer + UndefinedBehaviorSanitizer that
#                                   fails on any report (what CI runs)
#   scripts/test.sh --quick [REGEX] one normal build, then only the tests whose names
#                                   match REGEX (all when it is left out): the edit-test loop
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

quick=0
filter=()
if [ "${1:-}" = "--quick" ]; then
  quick=1
  if [ -n "${2:-}" ]; then
    filter=(--tests-regex "$2")
  fi
elif [ $# -gt 0 ]; then
  echo "usage: scripts/test.sh [--quick [REGEX]]" >&2
  exit 2
fi

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"

jobs="$(nproc)"

echo "== Normal build =="
scripts/build.sh build/test
ctest --test-dir build/test --output-on-failure --parallel "$jobs" --timeout 180 "${filter[@]}"
if [ "$quick" = 1 ]; then
  echo "Quick run passed."
  exit 0
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
scripts/build.sh build/sanitize -DRAVELLE_SANITIZE=ON -DRAVELLE_BUILD_BENCH=OFF
ctest --test-dir build/sanitize --output-on-failure --parallel "$jobs" --timeout 300

echo "All tests passed."
