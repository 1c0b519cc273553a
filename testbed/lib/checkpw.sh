#!/bin/sh
# auth-user-pass-verify (via-file): accepts the demo account and refuses every other.
# OpenVPN passes a file whose first line is the user name and second line the password.
[ -r "$1" ] || exit 1
user=$(sed -n 1p "$1" | tr -d '\r')
pass=$(sed -n 2p "$1" | tr -d '\r')
if [ "$user" = "${VELMORA_TB_USER:-demo}" ] && [ "$pass" = "${VELMORA_TB_PASS:-velmora}" ]; then
  exit 0
fi
echo "checkpw: refused user '$user'" >&2
exit 1
