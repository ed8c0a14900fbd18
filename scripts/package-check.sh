#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian 12 and starts it the way the
# menu entry does:   sudo scripts/package-check.sh
# Builds the package (scripts/package.sh), makes a minimal Debian 12 tree with
# debootstrap under build/package-check/bookworm (kept for later runs), and in
# it runs `apt-get install ./ravelle-alerts_*.deb`. Then it checks the menu
# entry (desktop-file-validate, its Exec command on the PATH, its icon) and
# starts that command on a virtual display in an empty home folder twice:
# without any Mevra.ini, where the program must show its message naming where
# the file is looked for, and with ~/.config/Corvane/Mevra.ini, where it must
# show its main window. Both screens are saved as PNG files beside the tree.
# Needs root (chroot, mount) and a Debian mirror (RAVELLE_DEBIAN_MIRROR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: needs root for debootstrap and chroot; run it with sudo" >&2
  exit 1
fi

scripts/install-deps.sh debootstrap
scripts/package.sh build/package
deb="$(ls build/package/ravelle-alerts_*.deb | head -n 1)"
check="$root/build/package-check"
tree="$check/bookworm"
mkdir -p "$check"
if [ ! -x "$tree/usr/bin/apt-get" ]; then
  rm -rf "$tree"
  debootstrap --variant=minbase bookworm "$tree" "${RAVELLE_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
fi

mount -t proc proc "$tree/proc"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  umount "$tree/proc" 2>/dev/null || true
}
trap cleanup EXIT
in_tree() { chroot "$tree" env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"; }

cp "$deb" "$tree/tmp/"
in_tree apt-get update -qq
# A desktop has a font and its validation tool; the minimal tree has neither.
in_tree env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  "/tmp/$(basename "$deb")" desktop-file-utils fonts-dejavu-core xvfb

entry=/usr/share/applications/com.corvane.RavelleAlerts.desktop
in_tree desktop-file-validate "$entry"
command="$(sed -n 's/^Exec=//p' "$tree$entry")"
icon="$(sed -n 's/^Icon=//p' "$tree$entry")"
in_tree sh -c "command -v '${command%% *}'" >/dev/null || {
  echo "package-check: the menu entry's command $command is not on the PATH" >&2
  exit 1
}
if [ ! -e "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]; then
  echo "package-check: the menu entry's icon $icon is not installed" >&2
  exit 1
fi

# The tree shares this machine's abstract X sockets, so x11tool reaches its display from outside.
display=":$((90 + RANDOM % 9))"
in_tree Xvfb "$display" -screen 0 1280x800x24 -ac -nolisten tcp >"$check/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 2
x11() { DISPLAY="$display" python3 "$root/scripts/x11tool.py" "$@"; }

start_from_menu() { # <title to wait for> <screen file>
  in_tree sh -c "mkdir -p /home/trader && cd /home/trader && HOME=/home/trader DISPLAY=$display \
    XDG_RUNTIME_DIR=/tmp exec $command" >"$check/program.log" 2>&1 &
  local program=$!
  x11 wait-window "$1" 60
  sleep 2
  x11 grab "$2"
  kill "$program" 2>/dev/null || true
  in_tree pkill -x "${command%% *}" || true
  wait "$program" 2>/dev/null || true
}

rm -rf "$tree/home/trader"
start_from_menu "Trading Alerts" "$check/no-configuration.png"
mkdir -p "$tree/home/trader/.config/Corvane"
cp demo/Mevra.ini "$tree/home/trader/.config/Corvane/Mevra.ini"
start_from_menu "Trading Alerts (demo)" "$check/configured.png"
echo "package-check: $(basename "$deb") installs on Debian 12 and starts from its menu entry;"
echo "package-check: screens in $check/no-configuration.png and $check/configured.png"
