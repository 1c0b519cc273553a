#!/usr/bin/env bash
# Usage: vpn-server.sh stop|start|restart udp|tcp
# Stops, starts or restarts one of the service's OpenVPN servers in the running bed, so that a test
# can drop the tunnel under a connected client. `start` returns once the server listens again.
# Works from the machine's namespaces and from inside run-in-client.sh, whose private /run hides
# the namespace names: there it steps into the mount namespace of a service process first (the
# network namespace it runs in does not matter; the server is started in the service's own).
set -euo pipefail
. "$(dirname "$0")/lib/common.sh"
tb_require_root

[ $# -eq 2 ] || tb_die "usage: vpn-server.sh stop|start|restart udp|tcp"
action=$1
proto=$2
case "$action" in stop | start | restart) ;; *) tb_die "unknown action: $action" ;; esac
case "$proto" in udp | tcp) ;; *) tb_die "unknown protocol: $proto" ;; esac

name=openvpn-$proto
pidfile=$TB_STATE/run/$name.pid
conf=$TB_STATE/svc/server-$proto.conf
[ -e "$TB_STATE/up" ] && [ -e "$conf" ] || tb_die "the test bed is not up; run up.sh"

if [ ! -e "/run/netns/$NS_SVC" ]; then
  # Once only: a mount namespace that does not see the bed either (the namespace deleted under the
  # bed, or a pid file naming some other process) must end in an error, not in a loop of re-runs.
  [ -z "${TB_VIA_SERVICE_MOUNTS:-}" ] || tb_die "the namespace $NS_SVC is gone; take the bed down and up again"
  export TB_VIA_SERVICE_MOUNTS=1
  # Any of the service's long-running processes will do; their mount namespace sees /run/netns.
  for f in "$TB_STATE"/run/dnsmasq.pid "$TB_STATE"/run/web.pid "$TB_STATE"/run/relay-1.pid; do
    [ -e "$f" ] || continue
    pid=$(cat "$f")
    if tb_pid_alive "$pid" && [ -e "/proc/$pid/ns/mnt" ]; then
      exec nsenter --mount="/proc/$pid/ns/mnt" -- "$0" "$@"
    fi
  done
  tb_die "no service process to reach the namespace $NS_SVC through"
fi

listening() {
  local filter
  if [ "$proto" = udp ]; then filter=(-u "src $SVC_ADDR:$UDP_PORT"); else filter=(-t "src $SVC_ADDR:$TCP_PORT"); fi
  ip netns exec "$NS_SVC" ss -Hln "${filter[@]}" | grep -q .
}

stop_server() {
  local pid
  [ -e "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if tb_pid_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    tb_wait_for 5 eval "! tb_pid_alive $pid" || kill -KILL "$pid" 2>/dev/null || true
    tb_wait_for 5 eval "! tb_pid_alive $pid" || tb_die "$name ($pid) did not end"
  fi
  rm -f "$pidfile"
}

start_server() {
  if [ -e "$pidfile" ] && tb_pid_alive "$(cat "$pidfile")"; then
    tb_log "$name already runs"
    return 0
  fi
  # The log of the previous server is kept beside the new one.
  [ -e "$TB_STATE/log/$name.log" ] && mv -f "$TB_STATE/log/$name.log" "$TB_STATE/log/$name.prev.log"
  tb_spawn "$NS_SVC" "$name" openvpn --config "$conf"
  tb_wait_for 15 listening || tb_die "$name did not start (log/$name.log)"
}

case "$action" in
  stop) stop_server ;;
  start) start_server ;;
  restart) stop_server; start_server ;;
esac
tb_log "$name: $action done"
