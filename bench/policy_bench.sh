#!/bin/sh
# Measures the usage policy monitor under an Xvfb server of its own: the cost of one tick with
# 10, 100 and 500 top-level windows, and the CPU use of an idle client with 50 windows over 30 s,
# the client's and the X server's.
#   bench/policy_bench.sh [BUILD_DIR [BASE_BUILD_DIR]]   (default: build)
# With a second build tree (another version of the client, e.g. the integration branch), both
# run in the same session against the same server and windows, taking turns, so that the machine's
# other load weighs on both alike. IDLE_SECONDS (30) and REPEAT (1) set the idle runs.
set -eu
build=${1:-build}
base=${2:-}
helper="$build/tests/helpers/vel_x_window"
idle_seconds=${IDLE_SECONDS:-30}
repeat=${REPEAT:-1}
builds="$build"
[ -n "$base" ] && builds="$base $build"

dir=$(mktemp -d "${TMPDIR:-/tmp}/vel-policy-bench.XXXXXX")
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  [ -n "${KEEP:-}" ] && cat "$dir/xvfb.log" >&2
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$dir/display" 2>"$dir/xvfb.log" &
pids="$!"
XVFB_PID=$!
export XVFB_PID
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

echo "cores: $(nproc); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in 10 100 500; do
  open_windows "$n"
  for b in $builds; do
    "$b/bench/vel_policy_bench" ticks 2000 | sed "s|^|$b: |"
  done
  close_windows
done

open_windows 50
r=0
while [ "$r" -lt "$repeat" ]; do
  r=$((r + 1))
  for b in $builds; do
    printf '%-28s load %s  ' "$b:" "$(cut -d' ' -f1 /proc/loadavg)"
    "$b/bench/vel_policy_bench" idle "$idle_seconds"
  done
  printf '%-28s load %s  ' "loop alone:" "$(cut -d' ' -f1 /proc/loadavg)"
  "$build/bench/vel_policy_bench" loop "$idle_seconds"
done
close_windows
