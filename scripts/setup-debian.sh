#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build, test and demo Velmora.
# Idempotent: packages already present are skipped; daemons that packages would start are kept off.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev libxcb1-dev libxcb-icccm4-dev
  xvfb xdotool x11-utils x11-apps imagemagick xauth fonts-crosextra-carlito
  openvpn easy-rsa openssl dnsmasq isc-dhcp-client iproute2 iptables kmod
  tinyproxy microsocks dante-server socat haproxy curl python3 procps psmisc openbox
  debhelper lintian desktop-file-utils appstream mmdebstrap dbus dbus-x11
  # The Windows build, its tests under Wine and its installer.
  g++-mingw-w64-x86-64-posix wine wine64 nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Keep package scripts from starting dnsmasq, haproxy, tinyproxy or openvpn on the machine itself.
policy=/usr/sbin/policy-rc.d
created_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  created_policy=1
fi
trap '[ "$created_policy" = 1 ] && $SUDO rm -f "$policy"' EXIT

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
