#!/usr/bin/env bash
# Usage: bed.sh up APPDIR | bed.sh down
# The end-to-end tests' CTest fixture: brings the test bed up and assembles the AppProfile in the
# test executable's directory, or takes the bed down. Without root (or without network
# namespaces) it does nothing: the tests skip then.
set -euo pipefail
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
if [ "$(id -u)" -ne 0 ] || ! ip netns list >/dev/null 2>&1; then
  echo "bed.sh: not root or no network namespaces: the end-to-end tests will skip"
  exit 0
fi
case "${1:-}" in
  up)
    [ $# -eq 2 ] || { echo "usage: bed.sh up APPDIR" >&2; exit 2; }
    "$testbed/up.sh"
    "$testbed/appprofile.sh" "$2" >/dev/null
    ;;
  down) "$testbed/down.sh" ;;
  *) echo "usage: bed.sh up APPDIR | bed.sh down" >&2; exit 2 ;;
esac
