#!/usr/bin/env bash
# Usage: selftest.sh
# Proves the test bed: brings it up, runs the client's exact OpenVPN command lines (UDP, TCP, and
# TCP through the HTTP and SOCKS pre-tunnels) from an app directory holding the Linux AppProfile,
# fetches a page through each tunnel, checks a refused password, the DHCP release and renew of the
# kill switch, and the three streaming relays, then takes the bed down and checks that nothing is
# left. Prints how long each variant took to reach "Initialization Sequence Completed". Bounded in
# time; exits non-zero when a check fails.
set -uo pipefail
. "$(dirname "$0")/lib/common.sh"
. "$TB_DIR/lib/lines.sh"
tb_require_root

passed=0
failed=0
timings=()
check() { # description command...
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then
    passed=$((passed + 1)); printf 'ok    %s\n' "$what"
  else
    failed=$((failed + 1)); printf 'FAIL  %s\n' "$what"
  fi
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

out=$TB_STATE/selftest
app=$out/app
bg_pids=()
cleanup() {
  local p
  for p in "${bg_pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  "$TB_DIR/down.sh" >/dev/null 2>&1
}
trap cleanup EXIT

# The machine's own network, which the bed must never touch.
host_net() { ip -o addr show; ip route show table all; ip rule show; ip -o link show | sed 's/ qlen.*//'; }
host_net_before=$(host_net)

t0=$(now_ms)
"$TB_DIR/up.sh" || { echo "FAIL  up.sh"; exit 1; }
timings+=("up.sh: $(( $(now_ms) - t0 )) ms")
rm -rf "$out"; mkdir -p "$out"
"$TB_DIR/appprofile.sh" "$app" >/dev/null || { echo "FAIL  appprofile.sh"; exit 1; }

write_account() { # user password
  (umask 077; printf '%s\r\n%s\r\n' "$1" "$2" >"$app/AppProfile/account.dat")
}

in_client() { "$TB_DIR/run-in-client.sh" "$@"; }
cli() { ip netns exec "$NS_CLI" "$@"; }

# Starts a command line in the client namespace with the app directory as working directory;
# sets STARTED_PID (the program itself: the wrappers exec into it) and writes its output to LOG.
start_in_app() { # log program args...
  local log=$1; shift
  (cd "$app" && exec "$TB_DIR/run-in-client.sh" "$@") >"$log" 2>&1 &
  STARTED_PID=$!
  disown "$STARTED_PID"  # ended by SIGKILL on purpose: no job report
  bg_pids+=("$STARTED_PID")
}

# Waits for TEXT in LOG; prints the time it took in ms.
wait_for_text() { # log text seconds
  local start; start=$(now_ms)
  local deadline=$(( start + $3 * 1000 ))
  while ! grep -qF -- "$2" "$1" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  echo $(( $(now_ms) - start ))
}

# Checks that TEXT shows in LOG within SECONDS as "WHO: WHAT"; the time it took goes to the timings.
check_text_in_log() { # log text seconds who what
  local ms
  if ms=$(wait_for_text "$1" "$2" "$3"); then
    timings+=("$4: $2 after $ms ms")
    check "$4: $5 ($ms ms)" true
  else
    check "$4: $5 (see $1)" false
  fi
}

stop_pid() { # pid: SIGTERM, then SIGKILL after 5 s
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 50); do tb_pid_alive "$pid" || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  return 0
}

# The client ends pre-tunnels with TerminateProcessesByName "openvpnserv2.exe" (SIGKILL): every
# process whose argv[0] file name, comm (cut to 15 characters) or exe file name is that name.
# Processes of the client namespace that still run (an ended orphan can stay a zombie until the
# machine's init reaps it).
live_pids() {
  local pid
  for pid in $(ip netns pids "$NS_CLI"); do
    [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] || echo "$pid"
  done
}
pids_named() { # name
  local name=${1,,} pid a0 comm exe
  for pid in $(live_pids); do
    a0=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n1); a0=${a0##*/}
    comm=$(cat "/proc/$pid/comm" 2>/dev/null)
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null); exe=${exe##*/}
    if [ "${a0,,}" = "$name" ] || [ "${comm,,}" = "${name:0:15}" ] || [ "${exe,,}" = "$name" ]; then
      echo "$pid"
    fi
  done
}
terminate_by_name() { # name
  local pid
  for pid in $(pids_named "$1"); do kill -KILL "$pid" 2>/dev/null; done
  sleep 0.2
}
none_named() { [ -z "$(pids_named "$1")" ]; }
no_proxy_left() { [ -z "$(pids_named tinyproxy)$(pids_named microsocks)" ]; }

web_page() { cli curl -sS -m 5 "http://www.velmora.test/" | grep -q velmora-tunnel-ok; }
no_web_page() { ! cli curl -sS -m 3 "http://www.velmora.test/" >/dev/null 2>&1; }
comm_is() { [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ]; }
argv0_is() { [ "$(tr '\0' '\n' <"/proc/$1/cmdline" | head -n1 | sed 's|.*/||')" = "$2" ]; }
client_addr() { cli ip -4 -o addr show dev "$VETH_CLI" | grep -q "inet $LINK_NET\."; }
no_client_addr() { ! client_addr; }

echo "== the service is reachable only through the tunnel"
check "no route to the web server before a tunnel" no_web_page

# One OpenVPN variant: run the line, wait for completion, fetch the page, stop it.
run_variant() { # name line [check-text]
  local name=$1 line=$2 want=${3:-} log=$out/$1.log
  split_line "$line"
  printf '%s\n' "$line" >"$out/$name.cmdline"
  start_in_app "$log" "${ARGS[@]}"
  local pid=$STARTED_PID
  check_text_in_log "$log" "Initialization Sequence Completed" 60 "$name" "Initialization Sequence Completed"
  check "$name: runs as openvpn.exe (argv[0] and comm)" eval "argv0_is $pid openvpn.exe && comm_is $pid openvpn.exe"
  [ -n "$want" ] && check "$name: connected through $want" grep -qF -- "$want" "$log"
  check "$name: web page fetched through the tunnel" web_page
  stop_pid "$pid"
  check "$name: openvpn.exe gone after stop" none_named openvpn.exe
  check "$name: no route to the web server after the tunnel" no_web_page
}

write_account "$DEMO_USER" "$DEMO_PASS"
echo "== UDP"
run_variant udp "$(line_udp fr-par.vpn.velmora.test "$UDP_PORT")" "UDPv4 link remote: [AF_INET]$SVC_ADDR:$UDP_PORT"
echo "== TCP"
run_variant tcp "$(line_tcp nl-ams.vpn.velmora.test "$TCP_PORT")" "TCP connection established with [AF_INET]$SVC_ADDR:$TCP_PORT"

# A pre-tunnel, started by its client line, then the proxied OpenVPN line through it.
run_proxied() { # name stored-dir proxy port openvpn-line-builder
  local name=$1 dir=$2 proxy=$3 port=$4 builder=$5 plog=$out/$1-pretunnel.log
  local pline; pline=$(line_pretunnel "$app/" "$dir")
  printf '%s\n' "$pline" >"$out/$name-pretunnel.cmdline"
  # The line's program is one path; the client turns its `\` into `/` as here.
  start_in_app "$plog" "${pline//\\//}"
  check_text_in_log "$plog" "Xray 1.5.4 started" 15 "$name pre-tunnel" "start line"
  check "$name pre-tunnel: found by the name openvpnserv2.exe" eval "[ -n \"\$(pids_named openvpnserv2.exe)\" ]"
  check "$name pre-tunnel: accepts on $proxy:$port" cli bash -c "exec 3<>/dev/tcp/$proxy/$port"
  run_variant "$name" "$($builder us-las.vpn.velmora.test "$TCP_PORT" "$proxy" "$port")" \
    "TCP connection established with [AF_INET]$proxy:$port"
  terminate_by_name openvpnserv2.exe
  check "$name pre-tunnel: SIGKILL by name leaves no openvpnserv2.exe" none_named openvpnserv2.exe
  check "$name pre-tunnel: SIGKILL by name leaves no proxy" no_proxy_left
}

echo "== H+TCP3 (HTTP pre-tunnel)"
run_proxied http "$FR_HTTP_DIR" 127.0.0.10 58643 line_http
echo "== S+TCP3 (SOCKS pre-tunnel)"
run_proxied socks "$FR_SOCKS_DIR" 127.0.0.9 58642 line_socks

echo "== pre-tunnel error line"
blocker_log=$out/blocker.log
start_in_app "$blocker_log" /usr/bin/python3 -c '
import socket, time
s = socket.socket()
s.bind(("127.0.0.10", 58643))
s.listen()
time.sleep(30)'
blocker=$STARTED_PID
tb_wait_for 5 cli bash -c 'exec 3<>/dev/tcp/127.0.0.10/58643'
pline=$(line_pretunnel "$app/" "$FR_HTTP_DIR")
perr=$(cd "$app" && timeout 10 "$TB_DIR/run-in-client.sh" "${pline//\\//}" 2>&1)
check "pre-tunnel on a taken port prints an error line" grep -q error <<<"$perr"
check "pre-tunnel on a taken port prints no start line" eval '! grep -q "Xray 1.5.4 started" <<<"$perr"'
stop_pid "$blocker"

echo "== wrong password"
write_account "$DEMO_USER" "not-the-password"
split_line "$(line_udp fr-par.vpn.velmora.test "$UDP_PORT")"
start_in_app "$out/auth-failed.log" "${ARGS[@]}"
pid=$STARTED_PID
if ms=$(wait_for_text "$out/auth-failed.log" "AUTH: Received control message: AUTH_FAILED" 30); then
  check "wrong password: AUTH_FAILED ($ms ms)" true
  timings+=("wrong password: AUTH_FAILED after $ms ms")
else
  check "wrong password: AUTH_FAILED" false
fi
stop_pid "$pid"
write_account "$DEMO_USER" "$DEMO_PASS"

echo "== kill switch: DHCP release and renew in the client namespace"
host_dhclient_before=$(pgrep -x dhclient --ns $$ --nslist net 2>/dev/null | tr '\n' ' ')
check "client holds a leased address" client_addr
in_client dhclient -r >"$out/dhclient-release.log" 2>&1
check "dhclient -r gives the address up" no_client_addr
check "dhclient -r ended the bed's dhclient" eval '[ -z "$(pids_named dhclient)" ]'
t0=$(now_ms)
# Started without waiting for it, as the client does.
(in_client dhclient >"$out/dhclient-renew.log" 2>&1 &)
if tb_wait_for 30 client_addr; then
  timings+=("dhclient renew: address back after $(( $(now_ms) - t0 )) ms")
  check "dhclient gets the address back" true
else
  check "dhclient gets the address back" false
fi
check "the lease is the bed's own file" test -s "$TB_STATE/dhcp/lib/dhclient.leases"
check "no dhclient pid file of the machine written" test ! -e /run/dhclient.pid
check "the machine's dhclients untouched" test "$host_dhclient_before" = "$(pgrep -x dhclient --ns $$ --nslist net 2>/dev/null | tr '\n' ' ')"

echo "== streaming relays"
for i in 1 2 3; do
  hdrs=$(cli curl -sS -m 5 -D - -o "$out/relay-$i.html" -x "http://stream-$i.velmora.test:$RELAY_PORT" http://www.velmora.test/ 2>&1)
  check "stream-$i: page through the relay" grep -q velmora-tunnel-ok "$out/relay-$i.html"
  check "stream-$i: response names relay stream-$i" grep -qi "^Via: .*stream-$i " <<<"$hdrs"
  check "stream-$i: known URL names relay stream-$i" eval "cli curl -sS -m 5 -x http://stream-$i.velmora.test:$RELAY_PORT http://relay.velmora.test/ | grep -q 'relay stream-$i'"
done

# Processes whose working directory, program or command line lies in the bed's state folder.
bed_leftovers() {
  local d pid
  for d in /proc/[0-9]*; do
    pid=${d#/proc/}
    [ "$pid" = $$ ] && continue
    { readlink "$d/cwd"; readlink "$d/exe"; tr '\0' ' ' <"$d/cmdline"; } 2>/dev/null |
      grep -qF "$TB_STATE" && echo "$pid"
  done
}

echo "== down"
for p in "${bg_pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
bg_pids=()
t0=$(now_ms)
"$TB_DIR/down.sh" >/dev/null 2>&1
timings+=("down.sh: $(( $(now_ms) - t0 )) ms")
check "no namespace left" eval "! ip netns list | grep -qE '^($NS_SVC|$NS_CLI)( |\$)'"
check "no veth left in the machine's namespace" eval "! ip link show | grep -qE '$VETH_SVC|$VETH_CLI'"
check "no hosts files left under /etc/netns" test ! -e "$NETNS_ETC/$NS_CLI" -a ! -e "$NETNS_ETC/$NS_SVC"
check "no process of the bed left" eval '[ -z "$(bed_leftovers)" ]'
"$TB_DIR/down.sh" >/dev/null 2>&1
check "down.sh again is harmless" test $? -eq 0
check "the machine's own addresses, routes, rules and links unchanged" test "$host_net_before" = "$(host_net)"

echo "== timings"
printf '  %s\n' "${timings[@]}"
echo "selftest: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
