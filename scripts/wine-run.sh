#!/usr/bin/env bash
# Runs a Windows program under Wine for the Windows build's tests (CTest's cross-compiling
# emulator). Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is the build tree's private Wine prefix; a WINEPREFIX in the environment wins over it.
# Wine's own messages are off, and the crash dialog is off in the prefix (scripts/test-windows.sh
# prepares it), so a crashing test ends instead of waiting for a click.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=${WINEPREFIX:-$prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts in a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
