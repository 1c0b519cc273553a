#!/usr/bin/env bash
# Usage: down.sh [--purge]
# Takes the test bed down: ends every process in its two namespaces (and those of its pid files),
# deletes the namespaces, and with them the veth pair, and removes its files under /etc/netns.
# Idempotent. The state folder keeps the PKI and the logs; --purge removes it too.
set -uo pipefail
. "$(dirname "$0")/lib/common.sh"
tb_require_root

purge=0
[ "${1:-}" = "--purge" ] && purge=1

# Processes of the bed: everything in its namespaces, plus processes named in its pid files that
# still carry the state folder on their command line (a process whose namespace lost its name).
bed_pids() {
  local ns f pid
  for ns in "$NS_CLI" "$NS_SVC"; do
    tb_ns_exists "$ns" || continue
    # An ended orphan stays a zombie until init reaps it; it holds nothing.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      tb_pid_alive "$pid" && echo "$pid"
    done
  done
  for f in "$TB_STATE"/run/*.pid "$TB_STATE"/client-run/*.pid; do
    [ -e "$f" ] || continue
    pid=$(cat "$f" 2>/dev/null) || continue
    [[ $pid =~ ^[0-9]+$ ]] && tb_pid_alive "$pid" || continue
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qF "$TB_STATE" && echo "$pid"
  done
}

signal_all() {
  local sig=$1 pid
  for pid in $(bed_pids | sort -un); do
    [ "$pid" -ne $$ ] && kill "-$sig" "$pid" 2>/dev/null
  done
}

signal_all TERM
deadline=$(( $(date +%s) + 5 ))
while [ -n "$(bed_pids)" ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.1; done
signal_all KILL
deadline=$(( $(date +%s) + 5 ))
while [ -n "$(bed_pids)" ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.1; done
[ -z "$(bed_pids)" ] || tb_log "warning: processes still running: $(bed_pids | tr '\n' ' ')"

for ns in "$NS_CLI" "$NS_SVC"; do
  tb_ns_exists "$ns" && ip netns del "$ns"
  rm -rf "${NETNS_ETC:?}/$ns"
done
# A veth end left in the machine's namespace by a failed set-up (never expected) goes too.
for dev in "$VETH_SVC" "$VETH_CLI"; do
  ip link show "$dev" >/dev/null 2>&1 && ip link del "$dev"
done
if [ -e "$TB_STATE/made-netns-etc" ]; then
  rmdir "$NETNS_ETC" 2>/dev/null
  rm -f "$TB_STATE/made-netns-etc"
fi

rm -rf "$TB_STATE/run" "$TB_STATE/client-run" "$TB_STATE/up"
rm -f "$TB_STATE"/svc/tmp/* 2>/dev/null
[ $purge -eq 1 ] && rm -rf "${TB_STATE:?}"
tb_log "down"
exit 0
