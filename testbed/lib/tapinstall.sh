#!/bin/sh
# tapinstall.exe: the TAP driver installer's stand-in. OpenVPN on Linux needs the tun device, so
# this loads the tun module and makes the device node when it is missing. Arguments are ignored.
if [ ! -c /dev/net/tun ]; then
  modprobe tun 2>/dev/null || echo "tapinstall: modprobe tun failed"
fi
if [ ! -c /dev/net/tun ]; then
  mkdir -p /dev/net && mknod -m 0600 /dev/net/tun c 10 200 || { echo "tapinstall: cannot make /dev/net/tun"; exit 1; }
fi
echo "tapinstall: /dev/net/tun is ready"
