#!/usr/bin/env bash
# Usage: bed-agent.sh DIR   (root, in the bed's client namespace; started by as-user.sh)
# Serves the unprivileged end-to-end tests a fixed set of requests, one line each on the fifo
# DIR/request, answering with the exit status on DIR/reply:
#   vpn-server.sh stop|start|restart udp|tcp    the bed's script
#   renew-address                               dhclient -1 for the client's veth
#   kill-openvpn                                SIGKILL to the OpenVPN that velmora-helper runs
set -uo pipefail
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
dir=$1
trap 'exit 0' TERM

# OpenVPN run by velmora-helper: named openvpn, its parent named velmora-helper.
helper_openvpn_pids() {
  local p ppid
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = openvpn ] || continue
    ppid=$(awk '{print $4}' "$p/stat" 2>/dev/null) || continue
    [ "$(cat "/proc/$ppid/comm" 2>/dev/null)" = velmora-helper ] && echo "${p#/proc/}"
  done
}

while true; do
  read -r line <"$dir/request" || continue
  read -r -a words <<<"$line"
  case "${words[0]:-}" in
    vpn-server.sh)
      if [[ ${words[1]:-} =~ ^(stop|start|restart)$ && ${words[2]:-} =~ ^(udp|tcp)$ ]]; then
        "$testbed/vpn-server.sh" "${words[1]}" "${words[2]}" >/dev/null 2>&1; rc=$?
      else rc=2; fi ;;
    renew-address) timeout 40 dhclient -1 >/dev/null 2>&1; rc=$? ;;
    kill-openvpn)
      rc=1
      for pid in $(helper_openvpn_pids); do kill -KILL "$pid" && rc=0; done ;;
    *) rc=2 ;;
  esac
  echo "$rc" >"$dir/reply"
done
