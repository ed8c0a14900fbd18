#!/usr/bin/env bash
# Cross-builds the client, the simulator and the tests for 64-bit Windows on
# Debian 12 with mingw-w64, against Qt, zlib and GoogleTest built from Debian's
# own sources (once; they are kept in a cache folder keyed by their versions).
#
#   scripts/windows.sh             installs what is missing, builds what the cache
#                                  lacks, then the project into build/windows
#   scripts/windows.sh --deps      only what is missing and Qt, zlib and GoogleTest
#   scripts/windows.sh --test [REGEX]
#                                  also runs the tests (those matching REGEX) under
#                                  Wine, headless, in a fresh Wine prefix
#   scripts/windows.sh --package   also makes the installer and the portable zip
#                                  in build/windows/package
#
# The cache is ~/.cache/ravelle-windows, or $RAVELLE_WINDOWS_CACHE. Building Qt
# takes most of an hour of two cores; it runs at the lowest priority.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

mode=build
filter=()
case "${1:-}" in
  "") ;;
  --deps) mode=deps ;;
  --test)
    mode=test
    if [ -n "${2:-}" ]; then
      filter=(--tests-regex "$2")
    fi
    ;;
  --package) mode=package ;;
  *)
    echo "usage: scripts/windows.sh [--deps | --test [REGEX] | --package]" >&2
    exit 2
    ;;
esac

cache="${RAVELLE_WINDOWS_CACHE:-$HOME/.cache/ravelle-windows}"
build="$root/build/windows"
jobs="$(nproc)"
triplet=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64.cmake"
mkdir -p "$cache/src" "$cache/build"

# Runs a command as one step: says what it does, then how long it took.
step() {
  local what="$1"
  shift
  echo "==> $what"
  local start=$SECONDS
  "$@"
  echo "    $what: done in $((SECONDS - start)) s"
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

install_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 nsis ninja-build cmake dpkg-dev zip icoutils librsvg2-bin tcl
    qt6-base-dev qt6-base-dev-tools
    fonts-dejavu-core xvfb
  )
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "    all installed"
    return
  fi
  echo "    installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get source needs deb-src entries; they are added for the same archive and
# suites as the binary packages come from.
ensure_source_lists() {
  if apt-get source --print-uris -qq qt6-base >/dev/null 2>&1; then
    echo "    source lists present"
    return
  fi
  local list=/etc/apt/sources.list.d/ravelle-windows-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/ravelle-windows-src.list >/dev/null
  fi
  echo "    added $list"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# The version of a binary package, installed or else the one apt would
# install: the source fetched for Windows is the same version as what the
# Linux build uses.
source_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'
}
plain_version() {
  echo "${1#*:}"
}

# Fetches and unpacks Debian's source package $1 at version $2 once; prints its folder.
fetch_source() {
  local package="$1" version="$2"
  local folder="$cache/src/$package-$(plain_version "$version")"
  if [ ! -f "$folder/.unpacked" ]; then
    echo "    fetching Debian's source of $package $version" >&2
    rm -rf "$folder" "$folder.tmp"
    mkdir -p "$folder.tmp"
    (cd "$folder.tmp" && apt-get source -qq "$package=$version" >/dev/null 2>&1) || {
      echo "apt-get source $package=$version failed" >&2
      return 1
    }
    local unpacked
    unpacked="$(find "$folder.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)"
    mv "$unpacked" "$folder"
    rm -rf "$folder.tmp"
    touch "$folder/.unpacked"
  fi
  echo "$folder"
}

# Ninja's output with one progress line in every 100 steps, and everything
# else in full; with "failures", of everything else only the failed commands.
ninja_progress() {
  awk -v only_failures="${1:-}" '
    /^\[[0-9]+\/[0-9]+\]/ { if (++n % 100 == 0) { print "    " $1; fflush() } next }
    only_failures == "" || /^FAILED: / { print; fflush() }'
}

build_qt() {
  local prefix="$1" src="$2"
  local work="$cache/build/qtbase-$qt_version"
  local start=$SECONDS
  # A build cut short (a closed terminal, a session's end) goes on where it
  # stopped: the folder is configured once and kept until Qt is installed,
  # unless the recipe changed since.
  if [ -f "$work/.configured" ] && [ "$(cat "$work/.configured")" = "$recipe" ]; then
    echo "    resuming the build in $work"
  else
    rm -rf "$work"
    mkdir -p "$work"
    configure_qt "$prefix" "$src" "$work"
    echo "    configured in $((SECONDS - start)) s (log: $work/configure.log)"
  fi
  # Qt's own warnings go only to the log; a failure shows there too.
  echo "    building (log: $work/build.log)"
  NINJA_STATUS="[%f/%t] " nice -n 19 cmake --build "$work" --parallel "$jobs" 2>&1 |
    tee -a "$work/build.log" | ninja_progress failures || {
    echo "The Qt build failed; see $work/build.log" >&2
    return 1
  }
  nice -n 19 cmake --install "$work" >"$work/install.log"
  echo "    installed $(du -sh "$prefix" | cut -f1) into $prefix"
  rm -rf "$work"
}

configure_qt() {
  local prefix="$1" src="$2" work="$3"
  # Only the modules the project uses; the platform plugins for a desktop, for
  # headless tests (offscreen, with the bundled freetype) and minimal; TLS by
  # Schannel; SQL with SQLite only, for the alert journal; every third-party
  # library bundled. Debian's source leaves out Wintab, so tablet events go,
  # and SQLite, whose single-file form is made from Debian's sqlite3 source.
  sqlite_amalgamation "$src"
  nice -n 19 cmake -S "$src" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF \
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF \
    -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DFEATURE_testlib=ON -DFEATURE_printsupport=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF -DFEATURE_jpeg=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON \
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
    >"$work/configure.log" 2>&1 || {
    tail -n 40 "$work/configure.log" >&2
    return 1
  }
  echo "$recipe" >"$work/.configured"
}

# Qt's SQLite driver compiles SQLite's single-file form from its 3rdparty
# folder; Debian's qtbase source lacks it, so it is made from Debian's sqlite3
# source of the version the Linux build links.
sqlite_amalgamation() {
  local qt_src="$1"
  local target="$qt_src/src/3rdparty/sqlite"
  if [ -f "$target/sqlite3.c" ]; then
    return
  fi
  local src
  src="$(fetch_source sqlite3 "$(source_version libsqlite3-0)")"
  if [ ! -f "$src/sqlite3.c" ]; then
    echo "    making sqlite3.c from $src" >&2
    (cd "$src" && ./configure --disable-tcl >"$src.configure.log" 2>&1 && make sqlite3.c >"$src.make.log" 2>&1) || {
      echo "making sqlite3.c failed; see $src.configure.log and $src.make.log" >&2
      return 1
    }
  fi
  mkdir -p "$target"
  cp "$src/sqlite3.c" "$src/sqlite3.h" "$target/"
}

build_zlib() {
  local prefix="$1" src="$2"
  local work="$cache/build/zlib"
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix/include" "$prefix/lib"
  # The library alone, static: its own build wants a Windows resource file that
  # Debian's source leaves out.
  local objects=()
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    nice -n 19 "$triplet-gcc-posix" -O2 -c "$src/$c.c" -o "$work/$c.o"
    objects+=("$work/$c.o")
  done
  "$triplet-ar" rcs "$prefix/lib/libz.a" "${objects[@]}"
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
}

build_googletest() {
  local prefix="$1" src="$2"
  local work="$cache/build/googletest"
  rm -rf "$work" "$prefix"
  nice -n 19 cmake -S "$src" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$work.configure.log" 2>&1 || {
    tail -n 40 "$work.configure.log" >&2
    return 1
  }
  nice -n 19 cmake --build "$work" --parallel "$jobs" | ninja_progress
  cmake --install "$work" >/dev/null
}

# Builds one dependency into $cache/<name>-<version> unless it is there
# already, built by the same recipe: the builder and the functions it names
# after it, whose text is kept in the folder's marker. A changed recipe (a Qt
# module turned on, say) builds the dependency again.
dependency() {
  local name="$1" package="$2" version="$3" builder="$4"
  shift 4
  local prefix="$cache/$name-$(plain_version "$version")"
  recipe="$(declare -f "$builder" "$@" | sha256sum | cut -c1-16)"
  if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$recipe" ]; then
    echo "    $name $(plain_version "$version"): cached in $prefix"
  else
    if [ -e "$prefix" ]; then
      echo "    $name $(plain_version "$version"): built by another recipe; building it again"
      rm -rf "$prefix"
    fi
    local src
    src="$(fetch_source "$package" "$version")"
    "$builder" "$prefix" "$src"
    echo "$recipe" >"$prefix/.complete"
  fi
  prefixes+=("$prefix")
}

prefixes=()
step "installing missing packages" install_packages
step "checking the source lists" ensure_source_lists
qt_version="$(plain_version "$(source_version qt6-base-dev)")"
# The small ones first: a fault in them shows before the hour that Qt takes.
step "zlib for Windows" dependency zlib zlib "$(source_version zlib1g-dev)" build_zlib
step "GoogleTest for Windows" dependency googletest googletest "$(source_version libgtest-dev)" build_googletest
step "Qt $qt_version for Windows" dependency qtbase qt6-base "$(source_version qt6-base-dev)" build_qt \
  configure_qt sqlite_amalgamation
if [ "$mode" = deps ]; then
  exit 0
fi

# The tests and the programs run through Wine in a prefix of the build's own,
# made afresh for each test run: headless, reporting Windows 10, with the
# offscreen platform and the fonts it draws with in the prefix's environment
# (Wine hands no QT_* variable of the Linux side to a Windows program), and
# the DLLs of Qt and of the compiler's runtime on its search path.
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
qt_prefix="$cache/qtbase-$qt_version"
mingw_runtime="$(dirname "$("$triplet-g++-posix" -print-libgcc-file-name)")"
winepath_unix=("$qt_prefix/bin" "$mingw_runtime" "/usr/$triplet/lib")

wine_prefix() {
  export WINEPREFIX="$1"
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot --init >/dev/null 2>&1
  wineserver -w
  wine winecfg -v win10 >/dev/null 2>&1
  local search="" dir
  for dir in "${winepath_unix[@]}"; do
    search+="$(winepath -w "$dir" 2>/dev/null);"
  done
  # Wine's own variable: appended to the Windows side's PATH.
  export WINEPATH="$search"
  local fonts
  fonts="$(winepath -w /usr/share/fonts/truetype/dejavu 2>/dev/null)"
  wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$fonts" /f >/dev/null 2>&1
  wineserver -w
}

configure_project() {
  local list
  list="$(IFS=';'; echo "${prefixes[*]}")"
  # Test discovery runs the test programs, through Wine: at test time, where
  # the prefix is ready, not while building. -O2 as on Linux: at -O3 GCC 12
  # reports overlaps in libstdc++'s string code that are not there.
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DRAVELLE_WINDOWS_PREFIXES="$list" \
    -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DRAVELLE_WERROR=ON \
    -DRAVELLE_BUILD_BENCH=OFF \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >"$build.configure.log" 2>&1 || {
    tail -n 40 "$build.configure.log" >&2
    return 1
  }
}

build_project() {
  nice cmake --build "$build" --parallel "$jobs" | ninja_progress
}

# A virtual display for Wine: without one Wine makes no real windows, and the
# test of the end of a Windows session sends its message to a window. The Qt
# programs still draw offscreen (the prefix's QT_QPA_PLATFORM).
start_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
    n=$((n + 1))
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  display_pid=$!
  local tries=0
  while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  export DISPLAY=":$n"
}

run_tests() {
  wine_prefix "$build/wine-prefix"
  start_display
  # One server for the whole run: each program then starts in a fraction of a
  # second instead of about four, and test discovery does not wait on it.
  wineserver -p
  # The prefix's background programs (services, the desktop) start with the
  # first Windows program and would keep its output pipes open: started here
  # on /dev/null, ctest's test discovery does not wait for them to end.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  local status=0
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300 "${filter[@]}" || status=$?
  wineserver -k || true
  kill "$display_pid" 2>/dev/null || true
  return "$status"
}

# The installed client is started with the windows platform: its window
# needs a display.
check_installed() {
  start_display
  local status=0
  "$root/packaging/windows/check-installed.sh" "$@" || status=$?
  kill "$display_pid" 2>/dev/null || true
  return "$status"
}

mkdir -p "$(dirname "$build")"
step "configuring the Windows build in $build" configure_project
step "building the client, the simulator and the tests for Windows" build_project
case "$mode" in
  test)
    step "running the tests under Wine" run_tests
    ;;
  package)
    step "making the installer and the portable zip" \
      "$root/packaging/windows/package.sh" "$build" "$build/package" "${winepath_unix[@]}"
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
    title="$(sed -n 's/^title=//p' "$root/demo/Mevra.ini" | head -n 1) $version"
    step "installing, starting and uninstalling under Wine" check_installed \
      "$build/package/RavelleAlerts-$version-setup.exe" "$root/demo/Mevra.ini" "$title" "$build/package-check"
    ;;
esac
