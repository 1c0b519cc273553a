#!/usr/bin/env bash
# Runs a command against a private Xvfb server on a free display number, then stops the server.
# Usage: with-xvfb.sh [--own-pid-namespace] COMMAND [ARGS...]   (the command's exit code is returned)
# --own-pid-namespace: as root, run the command in a PID namespace with its own /proc, so that
# ending programs by name reaches only the command's own processes (VELMORA_OWN_PID_NAMESPACE=1
# tells the command so). Listing tests needs no display.
set -euo pipefail

own_pid_namespace=0
if [ "${1:-}" = "--own-pid-namespace" ]; then
  own_pid_namespace=1
  shift
fi
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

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
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks the first free display itself and writes its number to the given descriptor. Only
# the socket in /tmp/.X11-unix is offered: it is reachable from other network namespaces too.
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -nolisten unix -listen local -noreset \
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
if [ "$own_pid_namespace" = 1 ] && [ "$(id -u)" -eq 0 ] && unshare --pid --fork --mount-proc --kill-child true 2>/dev/null; then
  VELMORA_OWN_PID_NAMESPACE=1 unshare --pid --fork --mount-proc --kill-child "$@"
else
  "$@"
fi
rc=$?
set -e
exit "$rc"
