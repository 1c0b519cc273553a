#!/bin/sh
# Measures the usage policy monitor under an Xvfb server of its own: the cost of one tick with
# 10, 100 and 500 top-level windows, and the CPU use of an idle client with 50 windows over 30 s,
# the client's and the X server's: the client model on our own loop, and the real program
# (BUILD_DIR/app/velmora, in builds that have the window) with every one of its threads.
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

# Nanoseconds run so far by every thread of a process, as the scheduler counts them.
run_time() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }

# The real client of build $1, started in a directory of its own (its settings land there), left
# to settle, then measured like the model.
measure_client() {
  program=$(cd "$1/app" && pwd)/velmora
  rm -rf "$dir/client"; mkdir -p "$dir/client/run"; chmod 700 "$dir/client/run"
  (cd "$dir/client" && XDG_RUNTIME_DIR="$dir/client/run" VELMORA_AUTOCLOSE_BOXES=1 exec "$program" >/dev/null 2>&1) &
  client_pid=$!
  pids="$client_pid $pids"
  sleep 4
  c0=$(run_time "$client_pid"); x0=$(run_time "$XVFB_PID")
  sleep "$idle_seconds"
  c1=$(run_time "$client_pid"); x1=$(run_time "$XVFB_PID")
  kill "$client_pid"; wait "$client_pid" 2>/dev/null || true
  awk -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v s="$idle_seconds" -v b="$1 (program):" -v l="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN {printf "%-28s load %s  client=%.2f%% server=%.2f%% together=%.2f%% (of one core)\n", b, l, c/s/1e7, x/s/1e7, (c+x)/s/1e7}'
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
  for b in $builds; do
    [ -x "$b/app/velmora" ] && measure_client "$b"
  done
done
close_windows
