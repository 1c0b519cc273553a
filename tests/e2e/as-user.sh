#!/usr/bin/env bash
# Usage (as root, inside the bed's client namespace through run-in-client.sh): as-user.sh CMD...
# Runs CMD as the bed's unprivileged user (group velmora) the way a desktop runs the client: with
# velmora-helper started as root in the foreground beside it, on the namespace's private
# /run/velmora/helper.sock. A small agent, also root, does the few things the tests may ask of the
# bed (restart a VPN server, renew the client's lease, kill OpenVPN from outside). Both end with
# CMD; CMD's exit status is returned.
set -uo pipefail
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
. "$testbed/lib/common.sh"
user=${VELMORA_E2E_USER:-velmora-e2e}
# velmora-helper of the build that holds the test executable (build/tests/e2e/vel_e2e_tests).
helper=${VELMORA_E2E_HELPER:-$(cd "$(dirname "$1")/../.." && pwd)/src/helper/velmora-helper}
[ -x "$helper" ] || tb_die "no velmora-helper at $helper (set VELMORA_E2E_HELPER)"

# The helper's DNS script writes /etc/resolv.conf: here it must be the bed's own file, bind-mounted
# by `ip netns exec`, never the machine's.
[ "$(stat -L -c '%d:%i' /etc/resolv.conf)" = "$(stat -L -c '%d:%i' "$NETNS_ETC/$NS_CLI/resolv.conf")" ] ||
  tb_die "/etc/resolv.conf is not the bed's own here; not starting the helper"

run=/run/velmora
mkdir -p "$run" /run/velmora-e2e
"$helper" --socket "$run/helper.sock" --group velmora --state-dir "$run" --dns-method file \
  2>>"$TB_STATE/log/velmora-helper.log" &
helper_pid=$!
tb_wait_for 5 test -S "$run/helper.sock" || tb_die "velmora-helper did not start (log/velmora-helper.log)"

agent=/run/velmora-e2e
rm -f "$agent/request" "$agent/reply"
mkfifo -m 0620 "$agent/request"
mkfifo -m 0640 "$agent/reply"
chgrp velmora "$agent/request" "$agent/reply"
"$(dirname "$0")/bed-agent.sh" "$agent" &
agent_pid=$!

status=0
setpriv --reuid="$user" --regid=velmora --init-groups -- env HOME=/nonexistent USER="$user" \
  VELMORA_HELPER_SOCKET="$run/helper.sock" VELMORA_E2E_AGENT="$agent" "$@" || status=$?

kill -TERM "$agent_pid" 2>/dev/null
kill -TERM "$helper_pid" 2>/dev/null
wait "$helper_pid" 2>/dev/null
wait "$agent_pid" 2>/dev/null
exit $status
