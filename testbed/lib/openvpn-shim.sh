#!/bin/sh
# openvpn.exe: runs the system's OpenVPN under the name openvpn.exe (through the link bin/openvpn.exe,
# so that the process's name, its argv[0] and /proc/PID/comm, is openvpn.exe) and replaces itself
# with it. --ignore-unknown-option block-outside-dns comes first because some command lines name
# the Windows-only --block-outside-dns before the option that makes it ignorable.
case "$0" in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
# "--mute 0" comes last so that it wins over the client's "--mute 3": muting can swallow the
# "Initialization Sequence Completed" line when it follows a run of notes of its own category,
# and that line is the only sign of a finished connection the client has.
exec "$here/bin/openvpn.exe" --ignore-unknown-option block-outside-dns "$@" --mute 0
