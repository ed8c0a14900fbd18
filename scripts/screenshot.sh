#!/usr/bin/env bash
# Takes docs/screenshot.png: the demo on a 1920x1080 virtual X display
# (xvfb-run) under the openbox window manager, so windows have title bars.
# Every window kind is laid out side by side (demo/layout-screenshot.txt) in a
# fresh settings folder, the debug form is left out, the script logs in as
# demo/demo by synthetic key presses, lets alerts arrive, grabs the screen and
# closes the client with SIGTERM.
#   RAVELLE_SCREENSHOT_WAIT=SECONDS   how long alerts arrive before the grab (8)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ -z "${RAVELLE_SCREENSHOT_INNER:-}" ]; then
  scripts/install-deps.sh openbox
  scripts/build.sh build/demo -DRAVELLE_BUILD_TESTS=OFF -DRAVELLE_BUILD_BENCH=OFF
  RAVELLE_SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
  echo "screenshot: wrote docs/screenshot.png"
  exit 0
fi

x11() { python3 "$root/scripts/x11tool.py" "$@"; }

run="$root/build/screenshot-run"
rm -rf "$run"
mkdir -p "$run"
sed 's/^debug=.*/debug=0/' demo/Mevra.ini >"$run/base.ini"

openbox >"$run/openbox.log" 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null || true' EXIT
sleep 1

RAVELLE_DEMO_SKIP_BUILD=1 RAVELLE_DEMO_RUN="$run" RAVELLE_DEMO_CONFIG="$run/base.ini" \
  RAVELLE_DEMO_LAYOUT="$root/demo/layout-screenshot.txt" scripts/demo.sh >"$run/demo.log" 2>&1 &
demo_pid=$!
x11 wait-window "Trading Alerts" 120
sleep 2
x11 focus "Trading Alerts"
sleep 0.5
x11 type demo
x11 key Tab
x11 type demo
x11 key Return
sleep "${RAVELLE_SCREENSHOT_WAIT:-8}"
mkdir -p docs
x11 grab docs/screenshot.png

client_pid="$(pgrep -P "$demo_pid" -x RavelleAlerts || true)"
if [ -n "$client_pid" ]; then
  kill -TERM "$client_pid"
fi
wait "$demo_pid"
