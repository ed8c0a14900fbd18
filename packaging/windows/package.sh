#!/usr/bin/env bash
# Makes the Windows installer and the portable zip from a Windows build tree:
#   packaging/windows/package.sh <build-dir> <output-dir> <dll-folder>...
# The programs go in one folder with every DLL they load, found by walking the
# import tables (of the programs, then of each DLL and Qt plugin taken along)
# through the given folders, the way windeployqt does; Windows' own DLLs,
# found in none of them, stay out. scripts/windows.sh --package calls it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
out="$2"
shift 2
dll_folders=("$@")
triplet=x86_64-w64-mingw32

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
qt_prefix="$(sed -n 's/^Qt6_DIR:PATH=//p' "$build/CMakeCache.txt")"
qt_prefix="${qt_prefix%/lib/cmake/Qt6}"
name="RavelleAlerts-$version"
stage="$out/$name"
rm -rf "$out"
mkdir -p "$stage"

# The DLLs a program or DLL imports, one name a line.
imports() {
  "$triplet-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

declare -A deployed=()
deploy_imports() {
  local dll key folder
  for dll in $(imports "$1"); do
    key="${dll,,}"
    [ -n "${deployed[$key]:-}" ] && continue
    deployed[$key]=1
    for folder in "${dll_folders[@]}"; do
      local found
      found="$(find "$folder" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)"
      if [ -n "$found" ]; then
        cp "$found" "$stage/"
        deploy_imports "$found"
        break
      fi
    done
  done
}

cp "$build/client/app/RavelleAlerts.exe" "$build/tools/simulator/ravelle-sim.exe" "$stage/"
# The built-in alert sounds, looked for beside the program.
mkdir -p "$stage/sounds"
cp "$build/client/app/sounds/"*.wav "$stage/sounds/"
# The plugins Qt loads by name: the desktop platform, the native style, TLS
# through Schannel, the icon format, the network information backend and
# the SQLite driver of the alert journal.
for plugin in platforms/qwindows styles/qwindowsvistastyle tls/qschannelbackend imageformats/qico \
  networkinformation/qnetworklistmanager sqldrivers/qsqlite; do
  if [ -f "$qt_prefix/plugins/$plugin.dll" ]; then
    mkdir -p "$stage/$(dirname "$plugin")"
    cp "$qt_prefix/plugins/$plugin.dll" "$stage/$plugin.dll"
  fi
done
while IFS= read -r binary; do
  deploy_imports "$binary"
done < <(find "$stage" -name '*.exe' -o -name '*.dll')
echo "    $(find "$stage" -name '*.dll' | wc -l) DLLs taken along: $(cd "$stage" && find . -name '*.dll' | sort | tr '\n' ' ')"

# The icon the build made from the drawn SVG, for the Start-menu entry and
# the uninstaller's entry.
cp "$build/client/app/RavelleAlerts.ico" "$stage/RavelleAlerts.ico"

(cd "$out" && zip -q -r "$name-portable.zip" "$name")
echo "    $out/$name-portable.zip"

# The installer's file list, and the uninstaller's, which removes exactly those.
{
  echo "!macro InstallFiles"
  (cd "$stage" && find . -type f | sort) | while IFS= read -r file; do
    rel="${file#./}"
    folder="$(dirname "$rel")"
    if [ "$folder" = . ]; then
      echo "  SetOutPath \"\$INSTDIR\""
    else
      echo "  SetOutPath \"\$INSTDIR\\${folder//\//\\}\""
    fi
    echo "  File \"$stage/$rel\""
  done
  echo "!macroend"
  echo "!macro UninstallFiles"
  (cd "$stage" && find . -type f | sort) | while IFS= read -r file; do
    rel="${file#./}"
    echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$stage" && find . -type d ! -name . | sort -r) | while IFS= read -r dir; do
    rel="${dir#./}"
    echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
  echo "!macroend"
} >"$out/files.nsh"

makensis -V2 -DVERSION="$version" -DFILES="$out/files.nsh" -DICON="$stage/RavelleAlerts.ico" \
  -DOUTFILE="$out/$name-setup.exe" "$here/installer.nsi"
echo "    $out/$name-setup.exe"
