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
# Then it shows that what the package depends on and recommends works there:
# the journal records (the package's simulator serves the demo's windows, the
# program logs in as a trader would, and the journal exported afterwards holds
# alerts), and `RavelleAlerts --check-audio` plays the chime and loads the
# speech engine, once with no sound server (it must say plainly why nothing can
# play) and once with a PulseAudio server on a null sink (it must play and
# speak). Apt installs the package's recommendations, as on a desktop.
# Needs root (chroot, mount) and a Debian mirror (RAVELLE_DEBIAN_MIRROR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: needs root for debootstrap and chroot; run it with sudo" >&2
  exit 1
fi

scripts/install-deps.sh debootstrap
# Packages of earlier builds go first, so that the one checked is the one built now.
rm -f build/package/ravelle-alerts_*.deb
scripts/package.sh build/package
debs=(build/package/ravelle-alerts_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package-check: expected one package in build/package, found: ${debs[*]}" >&2
  exit 1
fi
deb="${debs[0]}"
check="$root/build/package-check"
tree="$check/bookworm"
mkdir -p "$check"
if [ ! -x "$tree/usr/bin/apt-get" ]; then
  rm -rf "$tree"
  debootstrap --variant=minbase bookworm "$tree" "${RAVELLE_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
fi

mount -t proc proc "$tree/proc"
xvfb_pid=""
program_pid=""
simulator_pid=""
sound_server_pid=""
# Ends a process this script started, by its id (the tree sees every process
# of the machine, so a name could match the user's own running client).
stop() { # <pid>
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  if [ -n "$program_pid" ]; then stop "$program_pid"; fi
  if [ -n "$simulator_pid" ]; then stop "$simulator_pid"; fi
  if [ -n "$sound_server_pid" ]; then stop "$sound_server_pid"; fi
  if [ -n "$xvfb_pid" ]; then stop "$xvfb_pid"; fi
  umount "$tree/proc" 2>/dev/null || true
}
trap cleanup EXIT
in_tree() { chroot "$tree" env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"; }
# The same, replacing the shell it runs in: started with "&", $! is then the
# id of the program itself (chroot and env exec it in turn), not of a subshell.
exec_in_tree() { exec chroot "$tree" env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"; }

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

# The tree shares this machine's abstract X sockets, so x11tool reaches its
# display from outside, and a display number in use anywhere (an abstract or
# file socket, or a lock, on the machine or in the tree) is taken.
display_in_use() { # <number>
  local n="$1" folder
  grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix && return 0
  for folder in /tmp "$tree/tmp"; do
    [ -e "$folder/.X11-unix/X$n" ] || [ -e "$folder/.X$n-lock" ] && return 0
  done
  return 1
}
number=90
while display_in_use "$number"; do
  number=$((number + 1))
  if [ "$number" -ge 190 ]; then
    echo "package-check: no free X display number between :90 and :189" >&2
    exit 1
  fi
done
display=":$number"
exec_in_tree Xvfb "$display" -screen 0 1280x800x24 -ac -nolisten tcp >"$check/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "package-check: Xvfb did not start on $display; see $check/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
x11() { DISPLAY="$display" python3 "$root/scripts/x11tool.py" "$@"; }

start_from_menu() { # <title to wait for> <screen file>
  exec_in_tree sh -c "mkdir -p /home/trader && cd /home/trader && HOME=/home/trader DISPLAY=$display \
    XDG_RUNTIME_DIR=/tmp exec $command" >"$check/program.log" 2>&1 &
  program_pid=$!
  x11 wait-window "$1" 60
  sleep 2
  x11 grab "$2"
  stop "$program_pid"
  program_pid=""
}

rm -rf "$tree/home/trader"
start_from_menu "Trading Alerts" "$check/no-configuration.png"
mkdir -p "$tree/home/trader/.config/Corvane"
cp demo/Mevra.ini "$tree/home/trader/.config/Corvane/Mevra.ini"
start_from_menu "Trading Alerts (demo)" "$check/configured.png"

# The journal records: the demo's windows served by the package's simulator.
home=/home/trader
ini="$tree$home/.config/Corvane/Mevra.ini"
exec_in_tree ravelle-sim --port 0 --config "$home/.config/Corvane/Mevra.ini" --user demo --password demo \
  --rate 5 >"$check/simulator.log" 2>&1 &
simulator_pid=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on .*:\([0-9][0-9]*\)$/\1/p' "$check/simulator.log" | head -n 1)"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "package-check: the simulator did not start; see $check/simulator.log" >&2
  exit 1
fi
sed -i "s/^address=.*/address=127.0.0.1:$port/" "$ini"
exec_in_tree sh -c "cd $home && HOME=$home DISPLAY=$display XDG_RUNTIME_DIR=/tmp exec $command" \
  >"$check/program.log" 2>&1 &
program_pid=$!
x11 wait-window "Trading Alerts (demo)" 60
sleep 2
x11 focus "Trading Alerts (demo)"
sleep 0.5
x11 type demo
x11 key Tab
x11 type demo
x11 key Return
sleep 8
x11 grab "$check/logged-in.png"
# SIGTERM closes the main window the normal way; the journal writes what it holds.
stop "$program_pid"
program_pid=""
stop "$simulator_pid"
simulator_pid=""
rm -f "$tree/tmp/journal.csv"
in_tree env HOME="$home" RavelleAlerts --export-journal /tmp/journal.csv
recorded=$(($(wc -l <"$tree/tmp/journal.csv") - 1))
if [ "$recorded" -lt 1 ]; then
  echo "package-check: the journal recorded no alert; see $check/program.log and $check/logged-in.png" >&2
  exit 1
fi
echo "package-check: the journal recorded $recorded alerts"

# Sound and speech: first without a sound server, as on a machine with no
# audio device, where the check must say why nothing can play; then with a
# PulseAudio server whose only output is a null sink.
audio_check() { # <runtime folder>
  in_tree env HOME="$home" XDG_RUNTIME_DIR="$1" RavelleAlerts --check-audio | tee -a "$check/audio.log"
}
: >"$check/audio.log"
mkdir -p "$tree/tmp/no-sound" "$tree/tmp/sound"
chmod 700 "$tree/tmp/no-sound" "$tree/tmp/sound"
audio_check /tmp/no-sound || {
  echo "package-check: --check-audio failed without a sound server; see $check/audio.log" >&2
  exit 1
}
grep -q "^sound: none can play here: " "$check/audio.log" || {
  echo "package-check: without a sound server the check did not say why no sound can play" >&2
  exit 1
}
in_tree env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq pulseaudio
exec_in_tree env HOME="$home" XDG_RUNTIME_DIR=/tmp/sound pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  --use-pid-file=no --load="module-null-sink sink_name=check" --load=module-native-protocol-unix \
  >"$check/pulseaudio.log" 2>&1 &
sound_server_pid=$!
for _ in $(seq 100); do
  [ -S "$tree/tmp/sound/pulse/native" ] && break
  sleep 0.1
done
audio_check /tmp/sound || {
  echo "package-check: no sound played or no symbol was said with a sound server; see $check/audio.log" >&2
  exit 1
}
stop "$sound_server_pid"
sound_server_pid=""

echo "package-check: $(basename "$deb") installs on Debian 12 and starts from its menu entry;"
echo "package-check: the journal records, a sound plays and the speech engine speaks there"
echo "package-check: screens in $check/no-configuration.png, $check/configured.png and $check/logged-in.png"
