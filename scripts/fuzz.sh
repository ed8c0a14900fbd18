#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, building what it needs (clang) in build/fuzz.
#
#   scripts/fuzz.sh TARGET SECONDS   fuzz TARGET for SECONDS, starting from its
#                                    corpus in fuzz/corpus/TARGET with fuzz/TARGET.dict
#   scripts/fuzz.sh --list           the target names, one a line
#
# New inputs go to $RAVELLE_FUZZ_WORK/TARGET/corpus and crashes, leaks and
# timeouts to $RAVELLE_FUZZ_WORK/TARGET/findings (default build/fuzz-work), never
# into the repository. Extra arguments after SECONDS go to libFuzzer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Name and -max_len of each target: a session's worth of stream (a few frames
# and answers for the protocol alone, which still inflate to several turns'
# worth), a generous alert, a long key/value line, a large Mevra.ini, and the
# tunnel header's limit with room for more.
targets=(server_stream protocol_stream alert_block key_values mevra_ini tunnel_download)
declare -A max_len=(
  [server_stream]=65536
  [protocol_stream]=8192
  [alert_block]=16384
  [key_values]=4096
  [mevra_ini]=16384
  [tunnel_download]=12288
)

usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...] | --list" >&2
  exit 2
}

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
[ $# -ge 2 ] || usage
target="$1"
seconds="$2"
shift 2
[ -n "${max_len[$target]:-}" ] || { echo "unknown target: $target" >&2; usage; }
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

scripts/install-deps.sh clang libfuzzer-14-dev

build="build/fuzz"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELLE_WERROR=ON \
  -DRAVELLE_FUZZ=ON -DRAVELLE_BUILD_TESTS=OFF -DRAVELLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "fuzz_$target"

work="${RAVELLE_FUZZ_WORK:-$root/build/fuzz-work}/$target"
mkdir -p "$work/corpus" "$work/findings"

export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# protocol_stream reads server_stream's input, and shares its dictionary.
dict="fuzz/$target.dict"
[ "$target" = protocol_stream ] && dict="fuzz/server_stream.dict"

# The scratch corpus comes first: libFuzzer adds what it finds to the first folder.
exec "$build/fuzz/fuzz_$target" "$work/corpus" "fuzz/corpus/$target" \
  -dict="$dict" -max_len="${max_len[$target]}" -rss_limit_mb=512 -timeout=10 \
  -max_total_time="$seconds" -artifact_prefix="$work/findings/" -print_final_stats=1 "$@"
