#!/usr/bin/env bash
# Runs inside the client namespace's private mount namespace (see run-in-client.sh): lays the bed's
# dhclient files over the machine's, then becomes the command.
set -euo pipefail
. "$(dirname "$0")/common.sh"

dhcp=$TB_STATE/dhcp
mkdir -p "$dhcp/lib" "$TB_STATE/client-run"
# /run is replaced as a whole: it holds dhclient's default pid file and the sockets of the machine's
# D-Bus and NetworkManager, none of which a program in the bed may reach.
mount --bind "$TB_STATE/client-run" /run
mount --bind "$dhcp/lib" /var/lib/dhcp
[ -e /etc/dhcp/dhclient.conf ] && mount --bind "$dhcp/dhclient.conf" /etc/dhcp/dhclient.conf
[ -e /sbin/dhclient-script ] && mount --bind "$TB_DIR/lib/dhclient-script" /sbin/dhclient-script

export PATH_DHCLIENT_CONF=$dhcp/dhclient.conf
export PATH_DHCLIENT_DB=/var/lib/dhcp/dhclient.leases
export PATH_DHCLIENT_PID=/run/dhclient.pid
export PATH_DHCLIENT_SCRIPT=$TB_DIR/lib/dhclient-script
export VELMORA_TB_DHCP_LOG=$TB_STATE/log/dhclient-script.log
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  case "$XDG_RUNTIME_DIR" in
    /run/*) mkdir -p -m 0700 "$XDG_RUNTIME_DIR" ;;
  esac
fi
exec "$@"
