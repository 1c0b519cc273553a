#!/usr/bin/env bash
# Usage (root, in the bed's client namespace through run-in-client.sh):
#   helper-vs-direct.sh APPDIR HELPER USER ROUNDS
# Starts OpenVPN's UDP and TCP client lines through AppProfile/openvpn.exe, alternately as USER
# through velmora-helper and as root directly (no helper socket), and prints the median times from
# the start of openvpn.exe to OpenVPN's first line (its banner: the cost of reaching OpenVPN) and
# to its "Initialization Sequence Completed" (the whole connection, DNS script included).
set -uo pipefail
app=$1 helper=$2 user=$3 rounds=$4
. "$(dirname "$0")/../../testbed/lib/common.sh"
[ "$(stat -L -c '%d:%i' /etc/resolv.conf)" = "$(stat -L -c '%d:%i' "$NETNS_ETC/$NS_CLI/resolv.conf")" ] ||
  tb_die "/etc/resolv.conf is not the bed's own here"
mkdir -p /run/velmora
"$helper" --socket /run/velmora/helper.sock --group velmora --dns-method file 2>/dev/null &
helper_pid=$!
trap 'kill -TERM $helper_pid 2>/dev/null; wait $helper_pid 2>/dev/null' EXIT
tb_wait_for 5 test -S /run/velmora/helper.sock || tb_die "velmora-helper did not start"

common=(--auth-user-pass AppProfile/account.dat --auth-nocache --nobind --mute-replay-warnings --reneg-sec 0
  --sndbuf 100000 --rcvbuf 100000 --route-method exe --route-delay 2 --tun-mtu 1500 --tun-mtu-extra 32 --mssfix 0
  --keepalive 10 30 --cipher AES-256-CBC --auth SHA256 --verb 3 --remote-cert-tls server --mute 3 --comp-lzo
  --key-direction 1 --ca AppProfile/cert/ca.crt --cert AppProfile/cert/cert.crt --key AppProfile/cert/key.key
  --tls-auth AppProfile/cert/ta.key 1 --ignore-unknown-option block-outside-dns --block-outside-dns)
udp=(--client --dev tun --proto udp --remote fr-par.vpn.velmora.test "$UDP_PORT" "${common[@]}")
tcp=(--client --dev tun --proto tcp --remote nl-ams.vpn.velmora.test "$TCP_PORT" "${common[@]}")

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
no_tunnel() { ! ip -o link show | grep -q ' tun'; }

one_run() { # mode proto -> prints "first-line-ms completion-ms", or "fail"
  local mode=$1 proto=$2 log start pid first=fail
  log=$(mktemp)
  local -a args
  if [ "$proto" = udp ]; then args=("${udp[@]}"); else args=("${tcp[@]}"); fi
  start=$(now_ms)
  if [ "$mode" = helper ]; then
    setpriv --reuid="$user" --regid=velmora --init-groups -- env VELMORA_HELPER_SOCKET=/run/velmora/helper.sock \
      AppProfile/openvpn.exe "${args[@]}" >"$log" 2>&1 &
  else
    VELMORA_HELPER_SOCKET=/nonexistent AppProfile/openvpn.exe "${args[@]}" >"$log" 2>&1 &
  fi
  pid=$!
  local ms=fail
  for _ in $(seq 3000); do
    [ "$first" = fail ] && grep -q "OpenVPN 2\." "$log" && first=$(( $(now_ms) - start ))
    if grep -q "Initialization Sequence Completed" "$log"; then ms=$(( $(now_ms) - start )); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  tb_wait_for 10 no_tunnel
  rm -f "$log"
  echo "$first $ms"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "n/a")}'; }

cd "$app"
for proto in udp tcp; do
  hf=() hc=() df=() dc=()
  for r in $(seq "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then
      read -r f c <<<"$(one_run helper $proto)"; hf+=("$f"); hc+=("$c")
      read -r f c <<<"$(one_run direct $proto)"; df+=("$f"); dc+=("$c")
    else
      read -r f c <<<"$(one_run direct $proto)"; df+=("$f"); dc+=("$c")
      read -r f c <<<"$(one_run helper $proto)"; hf+=("$f"); hc+=("$c")
    fi
  done
  printf '%s first line:  through velmora-helper (as %s) median %s ms [%s]; directly as root median %s ms [%s]\n' \
    "$proto" "$user" "$(printf '%s\n' "${hf[@]}" | median)" "${hf[*]}" "$(printf '%s\n' "${df[@]}" | median)" "${df[*]}"
  printf '%s completion:  through velmora-helper (as %s) median %s ms [%s]; directly as root median %s ms [%s]\n' \
    "$proto" "$user" "$(printf '%s\n' "${hc[@]}" | median)" "${hc[*]}" "$(printf '%s\n' "${dc[@]}" | median)" "${dc[*]}"
done
