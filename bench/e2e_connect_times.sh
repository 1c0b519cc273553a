#!/usr/bin/env bash
# Usage: bench/e2e_connect_times.sh [BUILD_DIR] [ROUNDS]
# How long the client takes from the Connect click to OpenVPN's completion line and to the
# "Connected" status, per protocol, against the test bed's real OpenVPN service (median of ROUNDS,
# 3 by default), run as the bed's user through velmora-helper; then, in the same bed, the time from
# starting openvpn.exe to OpenVPN's completion line through the helper against OpenVPN run
# directly as root (alternating rounds). Needs root; brings the bed up and takes it down again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
[ "$(id -u)" -eq 0 ] || { echo "e2e_connect_times: needs root" >&2; exit 1; }
ninja -C "$build" -j2 vel_e2e_tests velmora-helper velmora-dns velmora-openvpn >/dev/null
exe=$build/tests/e2e/vel_e2e_tests
export VELMORA_E2E_HELPER=$build/src/helper/velmora-helper
trap '"$root/tests/e2e/bed.sh" down >/dev/null 2>&1' EXIT
"$root/tests/e2e/bed.sh" up "$(dirname "$exe")" "$build/src/appprofile/velmora-openvpn" >/dev/null 2>&1
cd "$(dirname "$exe")"
VELMORA_E2E_ROUNDS=$rounds "$root/tests/e2e/in-client.sh" "$exe" --gtest_filter='ConnectTimes.*' |
  grep -E '^connect |OK|FAILED|SKIPPED'
[ -e AppProfile/account.dat ] || printf 'demo\r\nvelmora\r\n' >AppProfile/account.dat
"$root/testbed/run-in-client.sh" "$root/bench/lib/helper-vs-direct.sh" "$PWD" "$VELMORA_E2E_HELPER" velmora-e2e "$rounds"
