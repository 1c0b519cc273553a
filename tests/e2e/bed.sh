#!/usr/bin/env bash
# Usage: bed.sh up APPDIR OPENVPN_EXE | bed.sh down
# The end-to-end tests' CTest fixture: brings the test bed up, makes the unprivileged user the
# client runs as (velmora-e2e, group velmora) and assembles the AppProfile (openvpn.exe being
# OPENVPN_EXE) in the test executable's directory, owned by that user; or takes all that down
# again. Without root (or without network namespaces) it does nothing: the tests skip then.
set -euo pipefail
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
if [ "$(id -u)" -ne 0 ] || ! ip netns list >/dev/null 2>&1; then
  echo "bed.sh: not root or no network namespaces: the end-to-end tests will skip"
  exit 0
fi
case "${1:-}" in
  up)
    [ $# -eq 3 ] || { echo "usage: bed.sh up APPDIR OPENVPN_EXE" >&2; exit 2; }
    "$testbed/up.sh"
    . "$testbed/lib/common.sh"
    # The machine's own resolver, to be found unchanged when the bed goes down.
    cat /etc/resolv.conf >"$TB_STATE/machine-resolv.conf" 2>/dev/null || : >"$TB_STATE/machine-resolv.conf"
    if ! getent group velmora >/dev/null; then groupadd --system velmora && touch "$TB_STATE/made-group"; fi
    if ! id velmora-e2e >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin -g velmora velmora-e2e
      touch "$TB_STATE/made-user"
    fi
    VELMORA_OPENVPN_EXE=$3 "$testbed/appprofile.sh" "$2" >/dev/null
    # The client writes config.ini beside itself and account.dat into AppProfile, as its user.
    chown velmora-e2e:velmora "$2"
    chown -R velmora-e2e:velmora "$2/AppProfile"
    # A settings file left by an earlier run as root would be unreadable to the user.
    [ ! -e "$2/config.ini" ] || chown velmora-e2e:velmora "$2/config.ini"
    ;;
  down)
    "$testbed/down.sh"
    . "$testbed/lib/common.sh"
    [ -e "$TB_STATE/made-user" ] && userdel velmora-e2e && rm -f "$TB_STATE/made-user"
    [ -e "$TB_STATE/made-group" ] && groupdel velmora && rm -f "$TB_STATE/made-group"
    if [ -e "$TB_STATE/machine-resolv.conf" ]; then
      saved=$TB_STATE/machine-resolv.conf
      if ! cmp -s "$saved" <(cat /etc/resolv.conf 2>/dev/null); then
        echo "bed.sh: the machine's /etc/resolv.conf changed during the tests" >&2
        exit 1
      fi
      rm -f "$saved"
      echo "bed.sh: the machine's /etc/resolv.conf is unchanged"
    fi
    exit 0
    ;;
  *) echo "usage: bed.sh up APPDIR OPENVPN_EXE | bed.sh down" >&2; exit 2 ;;
esac
