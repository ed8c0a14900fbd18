#!/usr/bin/env bash
# Takes docs/screenshot.png of the running demo: runs scripts/demo.sh on a
# virtual X display (xvfb-run) with the demo's own settings, logs in as
# demo/demo by synthetic key presses, lets alerts arrive, grabs the screen and
# closes the client with SIGTERM (which saves its placement as on a normal exit).
# Needs python3 and the xvfb package; no window manager is used.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ -z "${RAVELLE_SCREENSHOT_INNER:-}" ]; then
  scripts/install-deps.sh
  RAVELLE_SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
  echo "screenshot: wrote docs/screenshot.png"
  exit 0
fi

x11() { python3 "$root/scripts/x11tool.py" "$@"; }

scripts/demo.sh &
demo_pid=$!
x11 wait-window "Trading Alerts" 900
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
