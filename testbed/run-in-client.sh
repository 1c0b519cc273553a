#!/usr/bin/env bash
# Usage: run-in-client.sh CMD [ARG...]
# Runs CMD in the client's network namespace, inside a private mount namespace in which dhclient's
# lease, pid, configuration and script are the test bed's own. So a `dhclient -r` or `dhclient`
# started there (with or without an interface) acts only on the client namespace's veth and never
# reaches a dhclient, a NetworkManager or a resolv.conf of the machine. CMD's exit status is returned.
set -euo pipefail
. "$(dirname "$0")/lib/common.sh"
tb_require_root
[ $# -ge 1 ] || tb_die "usage: run-in-client.sh CMD [ARG...]"
tb_ns_exists "$NS_CLI" || tb_die "the test bed is not up (no namespace $NS_CLI); run up.sh"
exec ip netns exec "$NS_CLI" unshare --mount --propagation private -- \
  "$TB_DIR/lib/client-ns.sh" "$@"
