#!/usr/bin/env bash
# Runs Ravelle Alerts against the bundled alert-server simulator.
#
#   scripts/demo.sh            needs a display ($DISPLAY or $WAYLAND_DISPLAY)
#   xvfb-run -s "-screen 0 1280x800x24" scripts/demo.sh
#                              runs it on a virtual display instead
#
# It installs what is missing, builds into build/demo, prepares build/demo-run
# (Mevra.ini from demo/Mevra.ini, pointing at the simulator), starts the
# simulator in the background and the client in the foreground, and stops the
# simulator when the client exits. The client keeps its settings under
# build/demo-run/config (never in your own settings); on the first run the
# demo's alert windows are placed side by side there, so they are visible.
#   scripts/demo.sh --tunnel   connects through the simulator's HTTP tunnel
#                              (one streaming GET, numbered POSTs) instead of TCP
#   scripts/demo.sh --outage[=EVERY:DOWN]
#                              the simulator drops the connection every EVERY
#                              seconds and turns the client away for DOWN
#                              seconds (default 40:8), so the windows show the
#                              stale strip and, after the reconnect, the gap line
#
# Environment: RAVELLE_DEMO_SKIP_BUILD=1 reuses an existing build/demo;
# RAVELLE_DEMO_RUN=DIR prepares and runs in DIR instead of build/demo-run;
# RAVELLE_DEMO_LAYOUT=FILE takes the first-run placement from FILE instead of
# demo/layout.txt (one ravelle-place command a line);
# RAVELLE_DEMO_CONFIG=FILE starts from FILE instead of demo/Mevra.ini.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

tunnel=0
outage=""
for argument in "$@"; do
  case "$argument" in
    --tunnel) tunnel=1 ;;
    --outage) outage=40:8 ;;
    --outage=*) outage="${argument#--outage=}" ;;
    *)
      echo "demo: unknown option $argument (known: --tunnel, --outage[=EVERY:DOWN])" >&2
      exit 2
      ;;
  esac
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display found (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "demo: the client is a desktop program and needs one. On a headless machine run:" >&2
  echo "        xvfb-run -s \"-screen 0 1280x800x24\" scripts/demo.sh" >&2
  echo "      (xvfb-run comes with the xvfb package, which scripts/install-deps.sh installs)." >&2
  exit 1
fi

if [ "${RAVELLE_DEMO_SKIP_BUILD:-0}" != 1 ]; then
  scripts/install-deps.sh
  scripts/build.sh build/demo -DRAVELLE_BUILD_TESTS=OFF -DRAVELLE_BUILD_BENCH=OFF
fi
client="$root/build/demo/client/app/RavelleAlerts"
simulator="$root/build/demo/tools/simulator/ravelle-sim"
place="$root/build/demo/tools/placement/ravelle-place"
for program in "$client" "$simulator" "$place"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program was not built" >&2
    exit 1
  fi
done

run="${RAVELLE_DEMO_RUN:-$root/build/demo-run}"
layout="${RAVELLE_DEMO_LAYOUT:-$root/demo/layout.txt}"
mkdir -p "$run"
cp "${RAVELLE_DEMO_CONFIG:-$root/demo/Mevra.ini}" "$run/Mevra.ini"

# The demo's own settings folder; first run only: the windows side by side.
export XDG_CONFIG_HOME="$run/config"
mkdir -p "$XDG_CONFIG_HOME"
while read -r -a placement; do
  case "${placement[0]:-#}" in
    \#*) ;;
    *) "$place" "${placement[@]}" ;;
  esac
done <"$layout"

log="$run/simulator.log"
tunnel_arguments=()
if [ "$tunnel" = 1 ]; then
  tunnel_arguments=(--tunnel-port 0)
fi
outage_arguments=()
if [ -n "$outage" ]; then
  outage_arguments=(--outage "$outage")
fi
"$simulator" --port 0 --config "$run/Mevra.ini" --user demo --password demo --rate 2 \
  "${tunnel_arguments[@]}" "${outage_arguments[@]}" >"$log" 2>&1 &
simulator_pid=$!
trap 'kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true' EXIT

port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^listening on .*:\([0-9][0-9]*\)$/\1/p' "$log" | head -n 1)"
  [ -n "$port" ] && break
  if ! kill -0 "$simulator_pid" 2>/dev/null; then
    echo "demo: the simulator stopped:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "demo: the simulator did not start listening:" >&2
  cat "$log" >&2
  exit 1
fi
sed -i "s/^address=.*/address=127.0.0.1:$port/" "$run/Mevra.ini"

echo "demo: simulator listening on 127.0.0.1:$port (log: $log)"
if [ "$tunnel" = 1 ]; then
  # The simulator prints its tunnel line before the "listening on" line.
  tunnel_port="$(sed -n 's/^tunnel on .*:\([0-9][0-9]*\), GET .*$/\1/p' "$log" | head -n 1)"
  if [ -z "$tunnel_port" ]; then
    echo "demo: the simulator did not serve the HTTP tunnel:" >&2
    cat "$log" >&2
    exit 1
  fi
  sed -i "/^address=/a http tunnel url=http://127.0.0.1:$tunnel_port/tunnel" "$run/Mevra.ini"
  echo "demo: connecting through the HTTP tunnel at http://127.0.0.1:$tunnel_port/tunnel"
fi
if [ -n "$outage" ]; then
  echo "demo: the simulator drops the connection every ${outage%%:*} s for ${outage#*:} s"
fi
echo "demo: log in with user name  demo  and password  demo , then press Login."
echo "demo: the Windows tab lists the alert windows; closing the main window ends the demo."
cd "$run"
"$client"
