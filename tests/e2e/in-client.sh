#!/usr/bin/env bash
# CTest's launcher for vel_e2e_tests: runs the test executable inside the test bed's client
# namespace (testbed/run-in-client.sh), as the bed's unprivileged user beside a velmora-helper
# started as root (as-user.sh), where the kill switch's address commands reach only the bed.
# Listing the tests, and any run without root or without network namespaces, goes straight to the
# executable, whose tests then skip and say why.
set -euo pipefail
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
if [ "$(id -u)" -ne 0 ] || ! ip netns list >/dev/null 2>&1; then
  exec "$@"
fi
ns=${VELMORA_TB_NAME:-velmora}-cli
if ! VELMORA_E2E_NETNS=$(stat -L -c '%d:%i' "/run/netns/$ns" 2>/dev/null); then
  echo "in-client.sh: the test bed is not up (no namespace $ns); run testbed/up.sh or ctest -L e2e" >&2
  exit 1
fi
# The tests compare this with their own network namespace before they let the kill switch act.
export VELMORA_E2E_NETNS
exec "$testbed/run-in-client.sh" "$(dirname "$0")/as-user.sh" "$@"
