#!/usr/bin/env bash
# Usage: appprofile.sh DIR
# Assembles the Linux AppProfile bundle into the app directory DIR: DIR/AppProfile/openvpn.exe,
# cert/ (the bed's client certificate and keys), driver/tapinstall.exe and the two pre-tunnel
# programs. Makes the bed's PKI first when there is none yet; needs no running bed.
# openvpn.exe is the built velmora-openvpn ($VELMORA_OPENVPN_EXE, else build/src/appprofile/ of
# this tree); without a build it is compiled into the state folder from its sources.
set -euo pipefail
. "$(dirname "$0")/lib/common.sh"

[ $# -eq 1 ] || tb_die "usage: appprofile.sh DIR"
app=$(mkdir -p "$1" && cd "$1" && pwd)
ap=$app/AppProfile

"$TB_DIR/lib/pki.sh"

# The pre-tunnel launcher is built once into the state folder and copied (not linked: it finds its
# configuration through /proc/self/exe).
bin=$TB_STATE/bin
launcher=$bin/openvpnserv2.exe
if [ ! -x "$launcher" ] || [ "$TB_DIR/lib/pretunnel.cpp" -nt "$launcher" ]; then
  mkdir -p "$bin"
  ${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -Werror -o "$launcher.tmp" "$TB_DIR/lib/pretunnel.cpp"
  mv -f "$launcher.tmp" "$launcher"
fi

# openvpn.exe: hands the command line to velmora-helper, or runs bin/openvpn.exe itself as root.
openvpn_exe=${VELMORA_OPENVPN_EXE:-$TB_DIR/../build/src/appprofile/velmora-openvpn}
if [ ! -x "$openvpn_exe" ]; then
  src=$TB_DIR/../src
  openvpn_exe=$bin/velmora-openvpn
  sources=("$src/appprofile/main.cpp" "$src/platform/HelperProtocol.cpp" "$src/platform/posix/HelperSocketPosix.cpp"
           "$src/platform/posix/SocketPosix.cpp")
  newer=0
  for f in "${sources[@]}"; do [ "$f" -nt "$openvpn_exe" ] && newer=1; done
  if [ ! -x "$openvpn_exe" ] || [ $newer -eq 1 ]; then
    ${CXX:-c++} -std=c++20 -O2 -I"$src" -o "$openvpn_exe.tmp" "${sources[@]}"
    mv -f "$openvpn_exe.tmp" "$openvpn_exe"
  fi
fi

openvpn_bin=$(command -v openvpn || true)
[ -n "$openvpn_bin" ] || openvpn_bin=/usr/sbin/openvpn
[ -x "$openvpn_bin" ] || tb_die "openvpn is not installed"

mkdir -p "$ap/bin" "$ap/cert" "$ap/driver"
install -m 0755 "$openvpn_exe" "$ap/openvpn.exe"
ln -sfn "$openvpn_bin" "$ap/bin/openvpn.exe"
install -m 0644 "$TB_STATE/pki/ca.crt" "$ap/cert/ca.crt"
install -m 0644 "$TB_STATE/pki/client.crt" "$ap/cert/cert.crt"
install -m 0600 "$TB_STATE/pki/client.key" "$ap/cert/key.key"
install -m 0600 "$TB_STATE/pki/ta.key" "$ap/cert/ta.key"
install -m 0755 "$TB_DIR/lib/tapinstall.sh" "$ap/driver/tapinstall.exe"

pretunnel() { # number address port run-line
  local d=$ap/driver/win86/autoinstall$1/Openvpn2.5
  mkdir -p "$d"
  install -m 0755 "$launcher" "$d/openvpnserv2.exe"
  printf 'listen %s %s\nrun %s\n' "$2" "$3" "$4" >"$d/openvpnserv2.conf"
}
tinyproxy_bin=$(command -v tinyproxy || echo /usr/bin/tinyproxy)
microsocks_bin=$(command -v microsocks || echo /usr/bin/microsocks)
pretunnel 1 127.0.0.10 58643 "$tinyproxy_bin -d -c %DIR%/tinyproxy.conf"
cat >"$ap/driver/win86/autoinstall1/Openvpn2.5/tinyproxy.conf" <<'CONF'
# HTTP pre-tunnel: a CONNECT proxy on the client's default http_proxy address and port.
Listen 127.0.0.10
Port 58643
Timeout 600
MaxClients 50
LogLevel Info
DisableViaHeader Yes
CONF
pretunnel 2 127.0.0.9 58642 "$microsocks_bin -i 127.0.0.9 -p 58642"
echo "$ap"
