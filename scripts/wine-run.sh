#!/usr/bin/env bash
# Runs a Windows program under Wine for the Windows build's tests (CTest's cross-compiling
# emulator). Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is the build tree's private Wine prefix; a WINEPREFIX in the environment wins over it.
# Wine's own messages are off, and the crash dialog is off in the prefix (scripts/test-windows.sh
# prepares it), so a crashing test ends instead of waiting for a click.
#
# The program's output goes through files, not straight to CTest's pipes: Wine starts its own
# services (rpcss, winedevice...) from whichever program needs them first, and they would keep
# that program's pipes, and so CTest, waiting long after the test ended.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=${WINEPREFIX:-$prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts in a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
set +e
wine "$@" >"$out" 2>"$err" </dev/null
rc=$?
# Listing a program's tests (CTest's discovery) cannot fail silently; when Wine itself could not
# start the program (seen once while a fresh prefix's services were still starting), try again.
case " $* " in
  *" --gtest_list_tests "*)
    if [ "$rc" != 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
      sleep 2
      wine "$@" >"$out" 2>"$err" </dev/null
      rc=$?
    fi ;;
esac
set -e
cat "$out"
cat "$err" >&2
exit "$rc"
