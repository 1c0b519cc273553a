#!/usr/bin/env bash
# The Windows phase of the test command: cross-builds the libraries, velmora-mapport.exe and the
# tests with mingw-w64 (cmake --preset windows) and runs the tests under Wine through CTest.
# Wine runs in a private prefix inside the build tree with its own wineserver, kept alive for the
# run (wineserver -p), warmed up once, with the crash dialog off; everything it started is gone
# when the script ends. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--under-display" ]; then
  shift
  phase=wine
else
  phase=build
fi

if [ "$phase" = build ]; then
jobs=${VELMORA_JOBS:-$(nproc)}
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

cmake --preset windows >/dev/null
ninja -C build-win -j"$jobs"
# Windows' top-level windows (the window list, the tray's window, message boxes) need a display:
# the Wine phase runs against a private Xvfb, which with-xvfb.sh stops afterwards.
exec scripts/with-xvfb.sh "$0" --under-display "$@"
fi

export WINEPREFIX="$PWD/build-win/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine keeps its server's socket under /tmp by the prefix's owner and inode: a prefix of our own
# means a wineserver of our own, never another developer's.
stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
trap stop_wine EXIT

fresh=0
[ -f "$WINEPREFIX/system.reg" ] || fresh=1
mkdir -p "$WINEPREFIX"
wineserver -p
# The first start creates the prefix (several seconds); the tests then start warm.
wine cmd /c exit >/dev/null 2>&1 || true
if [ "$fresh" = 1 ] || ! wine reg query 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog 2>/dev/null | grep -q 0x0; then
  # A crashing test must end, not wait for someone to close winedbg's dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
fi

(cd build-win && ctest --output-on-failure --timeout 300 "$@")
