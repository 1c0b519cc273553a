#pragma once
// velmora-helper's service loop: accepts callers on its Unix socket, checks each with
// SO_PEERCRED (root or a member of the group), runs at most one OpenVPN on the whole machine for
// the caller whose command line the allow-list accepts, streams its output back unchanged, and
// ends it with SIGTERM (SIGKILL after a grace period) when that caller goes away. Pushed name
// servers are restored whenever OpenVPN ends. Address release/renew requests run dhclient.
//
// Thread: run() on one thread; address commands run on short-lived threads of their own.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

#include "helper/DnsApply.h"
#include "platform/UniqueFd.h"

namespace velmora::helper {

struct HelperConfig {
  UniqueFd listener;                     // a listening Unix stream socket
  std::optional<gid_t> group;            // callers in this group are served (root always)
  std::string groupName;
  std::string openvpnProgram;            // the system's openvpn
  std::string dnsProgram;                // velmora-dns; empty: no DNS script is added
  DnsConfig dns;
  std::chrono::milliseconds grace{2000}; // from SIGTERM to SIGKILL
};

class HelperServer {
 public:
  explicit HelperServer(HelperConfig config);
  ~HelperServer();
  HelperServer(const HelperServer&) = delete;
  HelperServer& operator=(const HelperServer&) = delete;

  // Serves until SIGTERM or SIGINT (blocked in the calling thread and read from a signalfd);
  // the running tunnel is ended and the resolver restored before it returns. Returns 0, or 1
  // when the loop could not be set up.
  int run();

 private:
  struct Impl;
  Impl* impl_;
};

// True when uid may use the helper: root, or a member of `group` (primary or supplementary).
bool mayUseHelper(uid_t uid, gid_t peerGid, std::optional<gid_t> group);

}  // namespace velmora::helper
