#!/bin/sh
# Measures the usage policy monitor under an Xvfb server of its own: the cost of one tick with
# 10, 100 and 500 top-level windows, and the CPU use of an idle client with 50 windows over 30 s.
#   bench/policy_bench.sh [BUILD_DIR]   (default: build)
set -eu
build=${1:-build}
bench="$build/bench/vel_policy_bench"
helper="$build/tests/helpers/vel_x_window"
idle_seconds=${IDLE_SECONDS:-30}

dir=$(mktemp -d "${TMPDIR:-/tmp}/vel-policy-bench.XXXXXX")
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  [ -n "${KEEP:-}" ] && cat "$dir/xvfb.log" >&2
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" 2>"$dir/xvfb.log" &
pids="$!"
i=0
while [ ! -s "$dir/display" ]; do
  i=$((i + 1)); [ "$i" -le 200 ] || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=":$(tr -d '\n' <"$dir/display")"
export DISPLAY

# Opens N windows in one helper (the server limits the number of clients, not of windows).
open_windows() {
  "$helper" --title "Document" --class "Editor" --count "$1" >"$dir/ready.$1" &
  windows_pid=$!
  pids="$windows_pid $pids"
  i=0
  until grep -q ready "$dir/ready.$1" 2>/dev/null; do
    i=$((i + 1)); [ "$i" -le 400 ] || { echo "helper did not start" >&2; exit 1; }
    sleep 0.05
  done
}
close_windows() {
  kill "$windows_pid"; wait "$windows_pid" 2>/dev/null || true
}

for n in 10 100 500; do
  open_windows "$n"
  "$bench" ticks 2000
  close_windows
done

open_windows 50
"$bench" idle "$idle_seconds"
close_windows
