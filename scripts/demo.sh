#!/usr/bin/env bash
# Usage: scripts/demo.sh
# The demo: installs what is missing, builds the client, brings the local test bed up (a real
# OpenVPN service in network namespaces of its own), and starts the client from build/app inside
# the bed's client namespace. Log in with demo / velmora, pick a location, press Connect.
#
# With a display ($DISPLAY) the client opens there and the demo ends when you close it. Without
# one, the demo runs on a private Xvfb by itself: it presses Connect, waits for the green lamp,
# saves build/screenshots/demo.png, fetches a page through the tunnel, disconnects and ends.
# Either way the test bed is taken down at the end. Needs root (sudo is used when available).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "demo: needs root (network namespaces); run it as root" >&2; exit 1; }
  if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -e "$HOME/.Xauthority" ]; then
    export XAUTHORITY=$HOME/.Xauthority
  fi
  exec sudo --preserve-env=DISPLAY,XAUTHORITY "$0" "$@"
fi

say() { printf '\n== %s\n' "$*"; }

say "installing what is missing"
scripts/setup-debian.sh

say "building (build/)"
[ -f build/build.ninja ] || cmake --preset default >/dev/null
ninja -C build -j2 velmora velmora-openvpn

# The app directory: the client with its AppProfile beside it. The client finds its pre-tunnels
# and its saved account next to its own executable, so the binary is copied there, not linked.
app=$root/build/app
mkdir -p "$app"
built=$(find build -path build/app -prune -o -type f -name velmora -perm -u+x -print | head -n1)
if [ -n "$built" ] && { [ ! -x "$app/velmora" ] || [ "$built" -nt "$app/velmora" ]; }; then
  install -m 0755 "$built" "$app/velmora"
fi
[ -x "$app/velmora" ] || { echo "demo: the client was not built (is Qt installed? VELMORA_GUI=ON?)" >&2; exit 1; }
testbed/appprofile.sh "$app" >/dev/null
if [ ! -e "$app/AppProfile/account.dat" ]; then
  (umask 077 && printf 'demo\r\nvelmora\r\n' >"$app/AppProfile/account.dat")
fi

xvfb_pid=""
client_pid=""
workdir=$(mktemp -d)
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  say "taking the test bed down"
  testbed/down.sh || true
  rm -rf "$workdir"
}
trap cleanup EXIT

say "bringing the test bed up"
testbed/up.sh

# Starts the client in the bed's client namespace, from its app directory.
start_client() {
  (cd "$app" && exec "$root/testbed/run-in-client.sh" env QT_QPA_PLATFORM=xcb "$@" ./velmora)
}

if [ -n "${DISPLAY:-}" ]; then
  say "starting the client on $DISPLAY: log in with demo / velmora, pick a location, press Connect"
  echo "   streaming mode (\"Netflix & Hulu USA\"): testbed/run-in-client.sh curl -x http://127.0.0.1:5555 http://relay.velmora.test/"
  start_client || true
  exit 0
fi

say "no display: running the demo on a private Xvfb"
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "demo: $tool is missing" >&2; exit 1; }
done
# Xvfb picks a free display; clients in the namespace reach it through /tmp/.X11-unix.
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.1; done
[ -s "$workdir/display" ] || { cat "$workdir/xvfb.log" >&2; echo "demo: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$workdir/display")"

# Boxes are logged instead of waiting for a click that nobody makes.
start_client VELMORA_AUTOCLOSE_BOXES=1 >"$workdir/client.log" 2>&1 &
client_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora -  Version 1\.0\.20$' | head -n1) || true
[ -n "$window" ] || { cat "$workdir/client.log" >&2; echo "demo: the window did not appear" >&2; exit 1; }
sleep 1
mkdir -p build/screenshots
import -window "$window" build/screenshots/demo-start.png

# The lamp sits at (84,334) of the window, 15x15; green is (0,128,0).
lamp_green() {
  local colors
  import -window "$window" "$workdir/shot.png" 2>/dev/null || return 1
  colors=$(convert "$workdir/shot.png" -crop 9x9+87+337 +repage -unique-colors -depth 8 txt:- | grep -v '^#')
  [ "$(wc -l <<<"$colors")" -eq 1 ] && grep -q '#008000' <<<"$colors"
}
echo "pressing Connect"
xdotool mousemove --window "$window" 136 317 click 1
connected=0
for _ in $(seq 120); do
  if lamp_green; then connected=1; break; fi
  sleep 0.5
done
import -window "$window" build/screenshots/demo.png
echo "screenshot: build/screenshots/demo.png"
if [ "$connected" -ne 1 ]; then
  cat "$workdir/client.log" >&2
  echo "demo: the client did not reach Connected within 60 s" >&2
  exit 1
fi
echo "Connected. A page of the service, fetched through the tunnel:"
testbed/run-in-client.sh curl -sS -m 5 http://www.velmora.test/ || true
echo
echo "pressing Disconnect"
xdotool mousemove --window "$window" 136 317 click 1
sleep 2
echo "demo done"
