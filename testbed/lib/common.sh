# Shared names, addresses and helpers of the test bed; sourced by every script here.
# Everything the bed creates is named from VELMORA_TB_NAME, and every file it writes lives under
# the state folder, except the two hosts files that `ip netns exec` reads from /etc/netns.

TB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TB_NAME=${VELMORA_TB_NAME:-velmora}
TB_STATE=${VELMORA_TB_STATE:-$TB_DIR/state}

NS_SVC=$TB_NAME-svc
NS_CLI=$TB_NAME-cli
# Interface names are limited to 15 characters.
VETH_SVC=${TB_NAME:0:8}-s0
VETH_CLI=${TB_NAME:0:8}-c0

# Every address lies in 198.18.0.0/15, the range set aside for benchmarking networks.
LINK_NET=198.18.0
SVC_ADDR=$LINK_NET.1
RELAY_ADDRS=("$LINK_NET.11" "$LINK_NET.12" "$LINK_NET.13")
DHCP_FIRST=$LINK_NET.100
DHCP_LAST=$LINK_NET.149
# The client namespace's own resolver, on the link network: it answers outside.velmora.test and
# logs every query, so a test can see a lookup that went around the tunnel.
OUTSIDE_DNS_ADDR=$LINK_NET.53
UDP_TUN_NET=198.18.8.0
TCP_TUN_NET=198.18.9.0
# The service's network behind the tunnel: the web server and the resolver the servers push, which
# alone knows tunnel.velmora.test.
WEB_NET=198.18.16.0
WEB_ADDR=198.18.16.1
TUNNEL_DNS_ADDR=198.18.16.53
TUNNEL_ONLY_NAME=tunnel.velmora.test
OUTSIDE_NAME=outside.velmora.test

VPN_HOSTS=(fr-par nl-ams us-las uk-lon de-nue in-bom ca-ont random us-sjc)
RELAY_PORT=9522
UDP_PORT=1194
TCP_PORT=8000
DEMO_USER=demo
DEMO_PASS=velmora

# Files that the bed writes outside its state folder (read by `ip netns exec`).
NETNS_ETC=/etc/netns

tb_log() { printf 'testbed: %s\n' "$*" >&2; }
tb_die() { printf 'testbed: error: %s\n' "$*" >&2; exit 1; }

tb_require_root() {
  [ "$(id -u)" -eq 0 ] || tb_die "must run as root"
}

tb_ns_exists() { ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$1"; }

# Waits until CMD succeeds, at most SECONDS (fractions allowed); returns 1 on time-out.
tb_wait_for() {
  local limit=$1; shift
  local deadline=$(( $(date +%s%N) + ${limit%.*} * 1000000000 ))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Starts a long-running program in a namespace in the background, its output in a log and its
# pid in a pid file under the state folder.
tb_spawn() {
  local ns=$1 name=$2; shift 2
  mkdir -p "$TB_STATE/run" "$TB_STATE/log"
  setsid ip netns exec "$ns" "$@" </dev/null >"$TB_STATE/log/$name.log" 2>&1 &
  echo $! >"$TB_STATE/run/$name.pid"
}

# True when PID runs; an ended orphan stays a zombie until init reaps it, and counts as ended.
tb_pid_alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
