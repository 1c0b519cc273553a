#!/usr/bin/env bash
# Builds the client and starts it from its own directory (build/app). Without a display it runs
# once under a private Xvfb, saves a screenshot to build/screenshots/velmora.png and closes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/setup-debian.sh"
(cd "$root" && cmake --preset default >/dev/null)
ninja -C "$build" -j2 velmora

app="$build/app"
account="$app/AppProfile/account.dat"
if [ ! -f "$account" ]; then
  (umask 077 && printf 'demo\r\nvelmora\r\n' >"$account")
fi

cd "$app"
if [ -n "${DISPLAY:-}" ]; then
  exec ./velmora
fi

mkdir -p "$build/screenshots"
shot="$build/screenshots/velmora.png"
rm -f "$shot"
# Nobody can answer a box on a display nobody sees: boxes are written to the output instead.
VELMORA_SCREENSHOT="$shot" VELMORA_EXIT_AFTER_SCREENSHOT=1 VELMORA_AUTOCLOSE_BOXES=1 \
  timeout 60 "$root/scripts/with-xvfb.sh" ./velmora
[ -s "$shot" ] || { echo "run-client: no screenshot was saved" >&2; exit 1; }
echo "Screenshot: $shot"
