#!/usr/bin/env bash
# Usage: bench/e2e_connect_times.sh [BUILD_DIR] [ROUNDS]
# How long the client takes from the Connect click to OpenVPN's completion line and to the
# "Connected" status, per protocol, against the test bed's real OpenVPN service (median of ROUNDS,
# 3 by default). Needs root; brings the bed up and takes it down again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
[ "$(id -u)" -eq 0 ] || { echo "e2e_connect_times: needs root" >&2; exit 1; }
ninja -C "$build" -j2 vel_e2e_tests >/dev/null
exe=$build/tests/e2e/vel_e2e_tests
trap '"$root/tests/e2e/bed.sh" down >/dev/null 2>&1' EXIT
"$root/tests/e2e/bed.sh" up "$(dirname "$exe")" >/dev/null 2>&1
cd "$(dirname "$exe")"
VELMORA_E2E_ROUNDS=$rounds "$root/tests/e2e/in-client.sh" "$exe" --gtest_filter='ConnectTimes.*' |
  grep -E '^connect |OK|FAILED|SKIPPED'
