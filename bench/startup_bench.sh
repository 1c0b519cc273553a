#!/usr/bin/env bash
# Start-up time of the client: from exec to the window first exposed on the screen, over several
# runs under a private Xvfb; prints each run and the median in milliseconds.
# Usage: bench/startup_bench.sh [RUNS]   (default 9; builds velmora first)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
ninja -C "$root/build" -j2 velmora >/dev/null

measure() {
  local exe="$root/build/app/velmora" runtime results=()
  runtime=$(mktemp -d)
  for _ in $(seq 1 "$runs"); do
    local log start shown
    log="$runtime/stderr"
    start=$(date +%s%N)
    VELMORA_SHOWN_STAMP=1 VELMORA_AUTOCLOSE_BOXES=1 XDG_RUNTIME_DIR="$runtime" \
      VELMORA_SCREENSHOT="$runtime/shot.png" VELMORA_EXIT_AFTER_SCREENSHOT=1 \
      timeout 30 "$exe" 2>"$log" >/dev/null || true
    shown=$(sed -n 's/^SHOWN \([0-9]*\)$/\1/p' "$log" | head -n1)
    [ -n "$shown" ] || { echo "run failed:" >&2; cat "$log" >&2; continue; }
    results+=($(( (shown - start) / 1000000 )))
  done
  rm -rf "$runtime"
  echo "runs (ms): ${results[*]}"
  printf '%s\n' "${results[@]}" | sort -n | awk '{a[NR]=$1} END {print "median start-up to window shown: " a[int((NR+1)/2)] " ms"}'
}
export -f measure
export root runs
"$root/scripts/with-xvfb.sh" bash -c measure
