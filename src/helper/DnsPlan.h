#pragma once
// What the helper's DNS script decides, apart from doing it: the name servers and domains that the
// VPN server pushed (OpenVPN hands them to scripts as foreign_option_N), which resolver manager
// takes them, and the exact commands and file text for each. Pure: touches nothing.
//
// The pushed values come from the network: anything that is not an address or a domain of a sane
// shape is dropped, so no pushed text can reach a command line or resolv.conf as anything else.

#include <map>
#include <string>
#include <vector>

namespace velmora::helper {

struct DnsSettings {
  std::vector<std::string> servers;  // IPv4 or IPv6 addresses, in pushed order, no repeats
  std::vector<std::string> domains;  // DOMAIN first, then DOMAIN-SEARCH entries

  bool empty() const { return servers.empty(); }
  bool operator==(const DnsSettings&) const = default;
};

// From the environment OpenVPN gives its scripts: foreign_option_1, _2, ... in order, up to the
// first missing number.
DnsSettings dnsSettingsFromEnvironment(const std::map<std::string, std::string>& environment);

enum class DnsMethod { Resolved, Resolvconf, File };

struct ResolverFacts {
  bool resolvedRunning = false;     // systemd-resolved answers on its socket and resolvectl exists
  bool resolvconfInstalled = false; // the resolvconf program exists and its run directory is there
};

// systemd-resolved where it runs, else resolvconf, else /etc/resolv.conf itself.
DnsMethod chooseDnsMethod(const ResolverFacts& facts);
const char* dnsMethodName(DnsMethod method);
bool parseDnsMethod(const std::string& name, DnsMethod& method);

// The resolv.conf that sends every lookup through the tunnel.
std::string resolvConfText(const DnsSettings& settings);

using Command = std::vector<std::string>;
// systemd-resolved: the tunnel's link gets the servers and takes every domain ("~.").
std::vector<Command> resolvedUpCommands(const std::string& device, const DnsSettings& settings);
std::vector<Command> resolvedDownCommands(const std::string& device);
// resolvconf: one record named after the device; its text is resolvConfText on standard input.
Command resolvconfUpCommand(const std::string& device);
Command resolvconfDownCommand(const std::string& device);

// A tun device name as OpenVPN gives it (letters, digits, '-', '_', '.', at most 15 characters).
bool isDeviceName(const std::string& device);

}  // namespace velmora::helper
