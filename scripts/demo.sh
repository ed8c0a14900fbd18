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
# simulator when the client exits. On the first run it also places the demo's
# alert windows side by side in the per-user settings, so they are visible.
# Environment: RAVELLE_DEMO_SKIP_BUILD=1 reuses an existing build/demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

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
client="$root/build/demo/client/RavelleAlerts"
simulator="$root/build/demo/tools/ravelle-sim"
for program in "$client" "$simulator"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program was not built" >&2
    exit 1
  fi
done

run="$root/build/demo-run"
mkdir -p "$run"
cp "$root/demo/Mevra.ini" "$run/Mevra.ini"

# First run only: place the demo windows side by side and visible. Qt keeps the
# settings in an INI file whose group names escape ":" as %3A.
settings="${XDG_CONFIG_HOME:-$HOME/.config}/Corvane/Ravelle Alerts.conf"
mkdir -p "$(dirname "$settings")"
touch "$settings"
place() { # window-id left top width height
  local group="Window%3A$1"
  if ! grep -qF "[$group]" "$settings"; then
    printf '\n[%s]\nHeight=%s\nLeft=%s\nState=0\nTop=%s\nVisible=1\nWidth=%s\n' \
      "$group" "$5" "$2" "$3" "$4" >>"$settings"
  fi
}
if ! grep -qF "[Main]" "$settings"; then
  printf '\n[Main]\nLeft=20\nTop=190\n' >>"$settings"
fi
place QS_NEW_HIGH 460 30 300 360
place SO_NEW_LOW 780 30 220 360
place PL_TOP_GAINERS 1020 30 240 360
place SL_VOLUME_SPIKE 20 460 300 320
place HV_TOP_MOVERS 340 420 920 360

log="$run/simulator.log"
"$simulator" --port 0 --config "$run/Mevra.ini" --user demo --password demo --rate 2 >"$log" 2>&1 &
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
echo "demo: log in with user name  demo  and password  demo , then press Login."
echo "demo: the Windows tab lists the alert windows; closing the main window ends the demo."
cd "$run"
"$client"
