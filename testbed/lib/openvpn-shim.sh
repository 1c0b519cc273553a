#!/bin/sh
# openvpn.exe: runs the system's OpenVPN under the name openvpn.exe (through the link bin/openvpn.exe,
# so that the process's name, its argv[0] and /proc/PID/comm, is openvpn.exe) and replaces itself
# with it. --ignore-unknown-option block-outside-dns comes first because some command lines name
# the Windows-only --block-outside-dns before the option that makes it ignorable.
case "$0" in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
exec "$here/bin/openvpn.exe" --ignore-unknown-option block-outside-dns "$@"
