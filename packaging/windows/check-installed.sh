#!/usr/bin/env bash
# Proves the installer under Wine, in a fresh prefix:
#   packaging/windows/check-installed.sh <setup.exe> <Mevra.ini> <expected window title> <work-dir>
# It installs silently ("/S"), checks the programs, the uninstaller and the
# Start-menu entry, starts the installed client with the Windows platform and
# a Mevra.ini in %LOCALAPPDATA%\Corvane, waits (bounded) for its main window's
# title among the desktop's windows, ends it, uninstalls silently and checks
# that nothing it installed is left. scripts/windows.sh --package calls it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
setup="$1"
config="$2"
title="$3"
work="$4"
triplet=x86_64-w64-mingw32

export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$work/prefix"
rm -rf "$work"
mkdir -p "$work"
"$triplet-gcc-posix" -O2 -o "$work/window-titles.exe" "$here/window-titles.c"
wineboot --init >/dev/null 2>&1
wine winecfg -v win10 >/dev/null 2>&1
wineserver -w
wineserver -p

fail() {
  echo "check-installed: $*" >&2
  wineserver -k || true
  exit 1
}

program_files="$(winepath -u 'C:\Program Files\Ravelle Alerts')"
start_menu="$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')"
wine "$setup" /S
for file in RavelleAlerts.exe ravelle-sim.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll; do
  [ -f "$program_files/$file" ] || fail "the installer left out $file"
done
[ -f "$start_menu/Ravelle Alerts.lnk" ] || fail "no Start-menu entry"
echo "    installed into C:\\Program Files\\Ravelle Alerts, with a Start-menu entry"

local_app_data="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')")"
mkdir -p "$local_app_data/Corvane"
cp "$config" "$local_app_data/Corvane/Mevra.ini"
# Started from another folder, as the Start menu would: the configuration
# comes from %LOCALAPPDATA%\Corvane.
(cd "$work" && wine "$program_files/RavelleAlerts.exe" -platform windows >"$work/client.log" 2>&1 &)
found=""
for _ in $(seq 1 60); do
  if wine "$work/window-titles.exe" | tr -d '\r' | grep -qxF "$title"; then
    found=1
    break
  fi
  sleep 1
done
wine "$work/window-titles.exe" | tr -d '\r' >"$work/windows.txt" || true
[ -n "$found" ] || fail "the installed client showed no window \"$title\" within 60 s (windows: $(tr '\n' '|' <"$work/windows.txt"))"
echo "    the installed client shows its main window \"$title\""
wine taskkill /f /im RavelleAlerts.exe >/dev/null 2>&1 || true

wine "$program_files/uninstall.exe" /S
# The uninstaller copies itself away and runs from there: wait for it.
for _ in $(seq 1 60); do
  [ -d "$program_files" ] || break
  sleep 1
done
[ ! -e "$program_files" ] || fail "the uninstaller left $(find "$program_files" | head -n 5 | tr '\n' ' ')"
[ ! -e "$start_menu/Ravelle Alerts.lnk" ] || fail "the uninstaller left the Start-menu entry"
echo "    uninstalled silently, nothing left"
wineserver -k || true
