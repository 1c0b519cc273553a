#!/usr/bin/env bash
# Usage: up.sh
# Brings the test bed up: the service namespace (OpenVPN on UDP 1194 and TCP 8000, a web server
# reachable only through the tunnel, three streaming relays on port 9522, DHCP) and the client
# namespace joined to it by a veth pair, with its address leased by DHCP. Idempotent: a bed that is
# fully up is left as it is; a partial one is taken down and built anew. Never touches the
# machine's own network namespace. Bounded in time, no prompts.
set -euo pipefail
. "$(dirname "$0")/lib/common.sh"
tb_require_root

pids_alive() {
  local f
  for f in "$TB_STATE"/run/*.pid; do
    [ -e "$f" ] || return 1
    tb_pid_alive "$(cat "$f")" || return 1
  done
}
if [ -e "$TB_STATE/up" ] && tb_ns_exists "$NS_SVC" && tb_ns_exists "$NS_CLI" && pids_alive; then
  tb_log "already up"
  exit 0
fi
"$TB_DIR/down.sh" >/dev/null 2>&1 || true

rm -rf "$TB_STATE/dhcp" "$TB_STATE/log"
mkdir -p "$TB_STATE"/{run,log,svc/tmp,dhcp/lib,client-run,www}
chmod 700 "$TB_STATE/svc/tmp"
"$TB_DIR/lib/pki.sh"
[ -c /dev/net/tun ] || "$TB_DIR/lib/tapinstall.sh" >/dev/null

# If anything below fails, leave nothing half built.
trap 'rc=$?; [ $rc -eq 0 ] || { tb_log "up failed, taking the bed down"; "$TB_DIR/down.sh" >/dev/null 2>&1; }; exit $rc' EXIT

# --- namespaces and the veth pair ---
ip netns add "$NS_SVC"
ip netns add "$NS_CLI"
# Fixed MAC addresses keep the client's DHCP lease valid from one bed to the next.
ip link add "$VETH_SVC" netns "$NS_SVC" address 02:76:6c:00:00:01 type veth \
  peer name "$VETH_CLI" netns "$NS_CLI" address 02:76:6c:00:00:02
svc() { ip netns exec "$NS_SVC" "$@"; }
cli() { ip netns exec "$NS_CLI" "$@"; }
svc ip link set lo up
cli ip link set lo up
svc ip addr add "$SVC_ADDR/24" dev "$VETH_SVC"
for a in "${RELAY_ADDRS[@]}"; do svc ip addr add "$a/24" dev "$VETH_SVC"; done
svc ip link set "$VETH_SVC" up
cli ip link set "$VETH_CLI" up
# The service's test subnet lives on the service's loopback: the client has no route to it but
# the one the VPN server pushes, so it is reachable only through the tunnel.
svc ip addr add "$WEB_ADDR/32" dev lo
svc ip addr add "$TUNNEL_DNS_ADDR/32" dev lo
svc ip addr add "$OUTSIDE_DNS_ADDR/24" dev "$VETH_SVC"

# --- names: read by `ip netns exec` in place of /etc/hosts and /etc/resolv.conf ---
[ -d "$NETNS_ETC" ] || { mkdir -p "$NETNS_ETC"; touch "$TB_STATE/made-netns-etc"; }
for ns in "$NS_SVC" "$NS_CLI"; do
  mkdir -p "$NETNS_ETC/$ns"
  {
    printf '127.0.0.1\tlocalhost\n'
    for h in "${VPN_HOSTS[@]}"; do printf '%s\t%s.vpn.velmora.test\n' "$SVC_ADDR" "$h"; done
    for i in 1 2 3; do printf '%s\tstream-%s.velmora.test\n' "${RELAY_ADDRS[$((i-1))]}" "$i"; done
    printf '%s\twww.velmora.test\n' "$WEB_ADDR"
  } >"$NETNS_ETC/$ns/hosts"
done
# Each namespace has a resolv.conf of its own, so nothing in the bed (the helper's DNS script
# above all) ever reads or writes the machine's. The client's resolver is the outside one.
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$NETNS_ETC/$NS_SVC/resolv.conf"
printf 'nameserver %s\noptions timeout:1 attempts:1\n' "$OUTSIDE_DNS_ADDR" >"$NETNS_ETC/$NS_CLI/resolv.conf"
cp "$NETNS_ETC/$NS_CLI/resolv.conf" "$TB_STATE/client-resolv.conf.orig"

# --- OpenVPN servers ---
pki=$TB_STATE/pki
server_conf() { # proto port tun-net dev
  cat <<CONF
server $3 255.255.255.0
topology subnet
proto $1
port $2
local $SVC_ADDR
dev $4
dev-type tun
disable-dco
ca $pki/ca.crt
cert $pki/server.crt
key $pki/server.key
dh none
tls-auth $pki/ta.key 0
auth SHA256
data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305:AES-256-CBC
data-ciphers-fallback AES-256-CBC
comp-lzo no
push "comp-lzo no"
tun-mtu 1500
keepalive 10 60
push "route $WEB_NET 255.255.255.0"
push "dhcp-option DNS $TUNNEL_DNS_ADDR"
duplicate-cn
script-security 2
auth-user-pass-verify "$TB_DIR/lib/checkpw.sh" via-file
tmp-dir $TB_STATE/svc/tmp
verb 3
CONF
  [ "$1" = udp ] && echo "explicit-exit-notify 1"
  return 0
}
server_conf udp "$UDP_PORT" "$UDP_TUN_NET" tbudp0 >"$TB_STATE/svc/server-udp.conf"
server_conf tcp-server "$TCP_PORT" "$TCP_TUN_NET" tbtcp0 >"$TB_STATE/svc/server-tcp.conf"
tb_spawn "$NS_SVC" openvpn-udp openvpn --config "$TB_STATE/svc/server-udp.conf"
tb_spawn "$NS_SVC" openvpn-tcp openvpn --config "$TB_STATE/svc/server-tcp.conf"

# --- web server on the tunnel side ---
cat >"$TB_STATE/www/index.html" <<'HTML'
<html><body><h1>Velmora test service</h1><p>velmora-tunnel-ok</p></body></html>
HTML
tb_spawn "$NS_SVC" web /usr/bin/python3 -m http.server --bind "$WEB_ADDR" --directory "$TB_STATE/www" 80

# --- streaming relays: real HTTP proxies; each names itself in the Via header of its responses
# and on its own page at http://relay.velmora.test/ ---
for i in 1 2 3; do
  d=$TB_STATE/relay-$i
  mkdir -p "$d"
  printf '<html><body>relay stream-%s</body></html>\n' "$i" >"$d/stats.html"
  cat >"$d/tinyproxy.conf" <<CONF
Listen ${RELAY_ADDRS[$((i-1))]}
Port $RELAY_PORT
Timeout 600
MaxClients 100
LogLevel Info
ViaProxyName "stream-$i"
StatHost "relay.velmora.test"
StatFile "$d/stats.html"
CONF
  tb_spawn "$NS_SVC" "relay-$i" tinyproxy -d -c "$d/tinyproxy.conf"
done

# --- name servers: one behind the tunnel (pushed by the servers), one outside it that logs ---
# The query logs are readable by everyone: the end-to-end tests read them as an ordinary user.
install -m 0644 /dev/null "$TB_STATE/log/dns-tunnel-queries.log"
install -m 0644 /dev/null "$TB_STATE/log/dns-outside-queries.log"
dns_common=(--keep-in-foreground --conf-file=/dev/null --user=root --group=root --bind-interfaces
  --no-resolv --no-hosts --no-negcache --log-queries)
tb_spawn "$NS_SVC" dns-tunnel dnsmasq "${dns_common[@]}" --listen-address="$TUNNEL_DNS_ADDR" \
  --host-record="$TUNNEL_ONLY_NAME,$WEB_ADDR" --pid-file="$TB_STATE/run/dns-tunnel.daemon.pid" \
  --log-facility="$TB_STATE/log/dns-tunnel-queries.log"
tb_spawn "$NS_SVC" dns-outside dnsmasq "${dns_common[@]}" --listen-address="$OUTSIDE_DNS_ADDR" \
  --host-record="$OUTSIDE_NAME,$SVC_ADDR" --pid-file="$TB_STATE/run/dns-outside.daemon.pid" \
  --log-facility="$TB_STATE/log/dns-outside-queries.log"

# --- DHCP for the client's veth: no router, no name server ---
tb_spawn "$NS_SVC" dnsmasq dnsmasq --keep-in-foreground --conf-file=/dev/null --port=0 \
  --user=root --group=root --bind-interfaces --interface="$VETH_SVC" --except-interface=lo \
  --listen-address="$SVC_ADDR" --dhcp-range="$DHCP_FIRST,$DHCP_LAST,255.255.255.0,1h" \
  --dhcp-option=option:router --dhcp-option=option:dns-server --no-ping --dhcp-authoritative \
  --dhcp-leasefile="$TB_STATE/dhcp/dnsmasq.leases" --pid-file="$TB_STATE/run/dnsmasq.daemon.pid" \
  --log-dhcp --log-facility=-
cat >"$TB_STATE/dhcp/dhclient.conf" <<'CONF'
# The bed's dhclient configuration (the client namespace has one veth besides lo and tun).
timeout 20;
retry 2;
initial-interval 1;
request subnet-mask, broadcast-address;
CONF

# --- wait for the services ---
listening() { svc ss -Hln "$@" | grep -q .; }
tb_wait_for 15 listening -u "src $SVC_ADDR:$UDP_PORT" || tb_die "UDP server did not start (log/openvpn-udp.log)"
tb_wait_for 15 listening -t "src $SVC_ADDR:$TCP_PORT" || tb_die "TCP server did not start (log/openvpn-tcp.log)"
tb_wait_for 15 listening -t "src $WEB_ADDR:80" || tb_die "web server did not start (log/web.log)"
for a in "${RELAY_ADDRS[@]}"; do
  tb_wait_for 15 listening -t "src $a:$RELAY_PORT" || tb_die "relay $a did not start"
done
tb_wait_for 15 listening -u "sport = :67" || tb_die "dnsmasq did not start (log/dnsmasq.log)"
tb_wait_for 15 listening -u "src $TUNNEL_DNS_ADDR:53" || tb_die "the tunnel's name server did not start (log/dns-tunnel.log)"
tb_wait_for 15 listening -u "src $OUTSIDE_DNS_ADDR:53" || tb_die "the outside name server did not start (log/dns-outside.log)"

# --- the client's address, leased the way the kill switch renews it ---
timeout 40 "$TB_DIR/run-in-client.sh" dhclient -1 >"$TB_STATE/log/dhclient-up.log" 2>&1 ||
  tb_die "no DHCP lease for the client (log/dhclient-up.log)"
has_addr() { cli ip -4 -o addr show dev "$VETH_CLI" | grep -q "inet $LINK_NET\."; }
tb_wait_for 10 has_addr || tb_die "the client's veth got no address"

touch "$TB_STATE/up"
tb_log "up: service $NS_SVC ($SVC_ADDR), client $NS_CLI ($(cli ip -4 -o addr show dev "$VETH_CLI" | awk '{print $4}'))"
