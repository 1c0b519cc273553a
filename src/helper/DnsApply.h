#pragma once
// Applies the pushed name servers when the tunnel comes up and restores what was there before
// when it goes down (or when OpenVPN died without running its down script). The state of an
// applied change is kept in a file under the state directory, so the restore works from any
// process and at most once.
//
// Errors: each returns what it did, as lines for the log; failures are in the text and in `ok`.

#include <optional>
#include <string>

#include "helper/DnsPlan.h"

namespace velmora::helper {

struct DnsConfig {
  std::string stateDirectory = "/run/velmora";
  std::string resolvConfPath = "/etc/resolv.conf";
  std::optional<DnsMethod> method;  // empty: chosen from what this machine runs
};

struct DnsOutcome {
  bool ok = true;
  std::string log;
};

ResolverFacts detectResolverFacts();

// Restores an earlier change that is still applied first. With no servers pushed nothing changes.
DnsOutcome applyDns(const DnsConfig& config, const std::string& device, const DnsSettings& settings);
// Restores the state saved by applyDns; does nothing when nothing is applied.
DnsOutcome restoreDns(const DnsConfig& config);

}  // namespace velmora::helper
