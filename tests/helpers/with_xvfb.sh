#!/bin/sh
# Runs a command against an Xvfb server of its own (DISPLAY set to a free display the server
# picked itself) and stops the server afterwards. When it may, it runs the command in a PID
# namespace of its own with its own /proc, so that ending processes by name reaches only the
# command's own processes; VELMORA_OWN_PID_NAMESPACE=1 tells the command so.
# Listing tests needs no display.
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

dir=$(mktemp -d "${TMPDIR:-/tmp}/vel-xvfb.XXXXXX") || exit 1
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 -maxclients 512 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$dir/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with_xvfb: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(tr -d '\n' <"$dir/display")"
export DISPLAY

if [ "$(id -u)" -eq 0 ] && unshare --pid --fork --mount-proc --kill-child true 2>/dev/null; then
  VELMORA_OWN_PID_NAMESPACE=1 unshare --pid --fork --mount-proc --kill-child "$@"
else
  "$@"
fi
