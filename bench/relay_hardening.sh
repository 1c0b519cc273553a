#!/usr/bin/env bash
# Hardening figures for one velmora-mapport binary: a burst of 5000 connections (served, time),
# CPU while out of descriptors, and threads and descriptors around a half-closed pair whose target
# never answers.
#   bench/relay_hardening.sh [BUILD_DIR] [MAPPORT_BINARY] [MAPPORT_OPTIONS...]
# Loopback only; everything started here is stopped by its process id on exit.
set -euo pipefail

BUILD=${1:-build}
MAPPORT=${2:-$BUILD/src/net/velmora-mapport}
shift $(( $# > 2 ? 2 : $# ))
OPTS=("$@")
LOAD="$BUILD/bench/relay_load"
[[ -x $LOAD && -x $MAPPORT ]] || { echo "build relay_load and velmora-mapport first" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Below the ephemeral range (32768 and up), so that no outgoing connection holds one of them.
ECHO_PORT=27620 HOLD_PORT=27621 RELAY_PORT=27622
"$LOAD" server $ECHO_PORT > /dev/null & PIDS+=($!)
"$LOAD" hold $HOLD_PORT > /dev/null & PIDS+=($!)

start_relay() {  # target port
  "$MAPPORT" "${OPTS[@]}" 127.0.0.1:$RELAY_PORT 127.0.0.1:"$1" > /dev/null & RELAY=$!; PIDS+=($RELAY)
  sleep 0.5
}
stop_relay() { kill "$RELAY"; wait "$RELAY" 2>/dev/null || true; sleep 0.3; }

start_relay $ECHO_PORT
echo "burst:     $(timeout 60 "$LOAD" burst $RELAY_PORT 5000)"
stop_relay

start_relay $ECHO_PORT
echo "no fds:    $(timeout 60 "$LOAD" emfile $RELAY_PORT "$RELAY")"
stop_relay

start_relay $HOLD_PORT
echo "halfclose: $(timeout 60 "$LOAD" halfclose $RELAY_PORT "$RELAY")"
stop_relay
