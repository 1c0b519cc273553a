#!/usr/bin/env bash
# Runs a command against a private Xvfb server on a free display number, then stops the server.
# Usage: with-xvfb.sh COMMAND [ARGS...]   (the command's exit code is returned)
set -euo pipefail

workdir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT

# Xvfb picks the first free display itself and writes its number to the given descriptor.
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -nolisten unix -listen local \
  9>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$workdir/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$workdir/xvfb.log" >&2; exit 1; }
  sleep 0.025
done
[ -s "$workdir/display" ] || { echo "with-xvfb: Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$workdir/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
set +e
"$@"
rc=$?
set -e
exit "$rc"
