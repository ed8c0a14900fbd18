#!/usr/bin/env bash
# Streaming windows as a user runs them: ravelle_display_bench on the X
# platform under Xvfb, with accessibility off and on, and offscreen beside them.
# One window of every kind at each rate, and one of every kind at once at 100
# alerts a second each, every case repeated; prints a table of the client's CPU
# per alert and share of one core (minimum and median of the repeats) and keeps
# every run's JSON line.
#
#   scripts/bench-display.sh [options]
#     --build DIR        build tree, configured and built if needed (build/bench)
#     --out DIR          results folder (build/bench-display)
#     --repeats N        runs of every case (3)
#     --seconds S        measured seconds of a run, after a 0.5 s warm-up (1.5)
#     --kinds "K ..."    window kinds (all eight)
#     --rates "R ..."    alerts a second into one window (50 1000 40000)
#     --modes "M ..."    offscreen, xcb, xcb-a11y (all three)
#     --perf KIND:RATE   instead of the table: one run on xcb under
#                        perf record --call-graph dwarf, report in the results folder
#
# Accessibility on: a private D-Bus session bus, on which the accessibility bus
# and its registry start by D-Bus activation; bench/atspi_listener.py registers
# for every object, window and focus event as a screen reader does; the client
# runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on that bus. Accessibility off:
# no session bus, so Qt's bridge stays inactive. Each run reports which it got.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build=build/bench
out=build/bench-display
repeats=3
seconds=1.5
kinds="quickstrike symbol pointslist simplelist set grolla zandor halvik"
rates="50 1000 40000"
modes="offscreen xcb xcb-a11y"
perf_case=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --kinds) kinds="$2"; shift 2 ;;
    --rates) rates="$2"; shift 2 ;;
    --modes) modes="$2"; shift 2 ;;
    --perf) perf_case="$2"; shift 2 ;;
    *) echo "bench-display: unknown option $1" >&2; exit 2 ;;
  esac
done

extra=(dbus-daemon at-spi2-core python3-dbus python3-gi)
if [ -n "$perf_case" ]; then
  extra+=(linux-perf)
fi
scripts/install-deps.sh "${extra[@]}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELLE_WERROR=ON -DRAVELLE_BUILD_BENCH=ON >/dev/null
fi
nice cmake --build "$build" --target ravelle_display_bench ravelle-sim --parallel "$(nproc)" >/dev/null
bench="$root/$build/bench/ravelle_display_bench"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"

xvfb_pid=""
bus_pid=""
listener_pid=""
cleanup() {
  if [ -n "$listener_pid" ]; then kill -TERM "$listener_pid" 2>/dev/null || true; wait "$listener_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill -TERM "$bus_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses: no socket, no lock file.
display=""
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || { echo "bench-display: no free display number in :90 to :199" >&2; exit 1; }
# Wide enough for the eight windows side by side (420 pixels and a 10 pixel gap each).
Xvfb "$display" -screen 0 3600x760x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X${display#:}" ] || { echo "bench-display: Xvfb did not start on $display" >&2; exit 1; }

if [[ " $modes " == *" xcb-a11y "* ]] && [ -z "$perf_case" ]; then
  mkdir -m 700 "$work/runtime"
  # The accessibility bus's socket goes into this private runtime folder.
  bus_info="$(DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" dbus-daemon --session --fork --nopidfile \
    --address="unix:path=$work/session-bus" --print-address=1 --print-pid=1)"
  bus_address="$(sed -n 1p <<<"$bus_info")"
  bus_pid="$(sed -n 2p <<<"$bus_info")"
  DBUS_SESSION_BUS_ADDRESS="$bus_address" XDG_RUNTIME_DIR="$work/runtime" \
    /usr/bin/python3 bench/atspi_listener.py >"$work/listener.out" 2>"$out/listener.log" &
  listener_pid=$!
  for _ in $(seq 100); do
    grep -q listening "$work/listener.out" 2>/dev/null && break
    kill -0 "$listener_pid" 2>/dev/null || { cat "$out/listener.log" >&2; exit 1; }
    sleep 0.1
  done
  grep -q listening "$work/listener.out" || { echo "bench-display: the AT-SPI listener did not start" >&2; exit 1; }
fi

# One run: mode, then the benchmark's arguments; prints its JSON line with the mode added.
run() {
  local mode="$1"
  shift
  local env=(env -u DBUS_SESSION_BUS_ADDRESS -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON -u QT_ACCESSIBILITY)
  case "$mode" in
    offscreen) env+=(QT_QPA_PLATFORM=offscreen) ;;
    xcb) env+=(QT_QPA_PLATFORM=xcb DISPLAY="$display") ;;
    xcb-a11y) env+=(QT_QPA_PLATFORM=xcb DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus_address"
      XDG_RUNTIME_DIR="$work/runtime" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) ;;
    *) echo "bench-display: unknown mode $mode" >&2; return 2 ;;
  esac
  local line
  if line="$("${env[@]}" "$bench" "$@" 2>>"$out/stderr.log")"; then
    echo "{\"mode\":\"$mode\",${line#\{}"
  else
    echo "bench-display: failed: $mode $*" >&2
  fi
}

if [ -n "$perf_case" ]; then
  kind="${perf_case%%:*}"
  rate="${perf_case#*:}"
  perf record -e cpu-clock --call-graph dwarf -o "$out/perf.data" -- \
    env QT_QPA_PLATFORM=xcb DISPLAY="$display" "$bench" --kind "$kind" --rate "$rate" --seconds "$seconds"
  perf report -i "$out/perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null >"$out/perf-report.txt"
  echo "bench-display: profile in $out/perf.data, report in $out/perf-report.txt"
  exit 0
fi

results="$out/results.jsonl"
: >"$results"
: >"$out/stderr.log"
cases=()
for kind in $kinds; do
  for rate in $rates; do cases+=("$kind:$rate"); done
done
cases+=("all:100")
# Modes alternate within every repeat, so that each sees the same load on a shared machine.
for repeat in $(seq "$repeats"); do
  for c in "${cases[@]}"; do
    for mode in $modes; do
      run "$mode" --kind "${c%%:*}" --rate "${c#*:}" --seconds "$seconds" | tee -a "$results"
    done
  done
  echo "bench-display: repeat $repeat of $repeats done" >&2
done

read -r -a mode_list <<<"$modes"
/usr/bin/python3 bench/display_table.py "$results" "${mode_list[@]}" | tee "$out/table.md"
