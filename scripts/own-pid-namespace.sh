#!/usr/bin/env bash
# Runs a command in a PID namespace with its own /proc where the machine allows it (as root), so
# that ending programs by name reaches only the command's own processes; VELMORA_OWN_PID_NAMESPACE=1
# tells the command so. Elsewhere the command runs as it is. Listing tests needs no namespace.
# Usage: own-pid-namespace.sh COMMAND [ARGS...]   (the command's exit code is returned)
set -uo pipefail

case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

if [ "$(id -u)" -eq 0 ] && unshare --pid --fork --mount-proc --kill-child true 2>/dev/null; then
  VELMORA_OWN_PID_NAMESPACE=1 exec unshare --pid --fork --mount-proc --kill-child "$@"
fi
exec "$@"
