/*
 * Turns the options OpenVPN pushed into checked lists of servers and domains, and from them builds
 * the resolvectl and resolvconf command lines and the resolv.conf text. dnsSettingsFromEnvironment
 * filters each foreign option through the same address and host-shape checks that the command
 * allow-list uses, and the builders only join what passed. dnsMethodName and parseDnsMethod map
 * methods to and from the names stored in the state file and passed as --method.
 */
#include "helper/DnsPlan.h"

#include <algorithm>
#include <arpa/inet.h>

#include "helper/CommandPolicy.h"

namespace velmora::helper {

namespace {

// The length bound rejects over-long text before inet_pton, which returns 1 only for a valid
// textual IPv6 address.
bool isIpv6Address(const std::string& text) {
  in6_addr address{};
  return text.size() < INET6_ADDRSTRLEN && ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Linear search; a repeat keeps the position of its first occurrence.
void addOnce(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Splits "dhcp-option DNS 198.18.0.53" into its words (blanks and tabs separate).
std::vector<std::string> words(const std::string& text) {
  // Runs of separators collapse, and leading or trailing ones add no empty words, e.g. "  a\tb "
  // gives {"a", "b"}.
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

DnsSettings dnsSettingsFromEnvironment(const std::map<std::string, std::string>& environment) {
  DnsSettings settings;
  std::vector<std::string> search;
  // Stops at the first missing number, so foreign_option_1 and _3 without _2 yield only _1.
  for (int n = 1;; ++n) {
    const auto it = environment.find("foreign_option_" + std::to_string(n));
    if (it == environment.end()) break;
    const std::vector<std::string> w = words(it->second);
    if (w.size() != 3 || w[0] != "dhcp-option") continue;
    // DNS takes either address family, DNS6 only IPv6; values that fail the check are dropped
    // silently.
    if ((w[1] == "DNS" && isIpv4Address(w[2])) || ((w[1] == "DNS" || w[1] == "DNS6") && isIpv6Address(w[2])))
      addOnce(settings.servers, w[2]);
    else if (w[1] == "DOMAIN" && isHostShape(w[2]))
      addOnce(settings.domains, w[2]);
    else if (w[1] == "DOMAIN-SEARCH" && isHostShape(w[2]))
      addOnce(search, w[2]);
  }
  // Search domains follow the DOMAIN entries, and a domain pushed both ways appears once, in its
  // DOMAIN position.
  for (const std::string& d : search) addOnce(settings.domains, d);
  return settings;
}

DnsMethod chooseDnsMethod(const ResolverFacts& facts) {
  if (facts.resolvedRunning) return DnsMethod::Resolved;
  if (facts.resolvconfInstalled) return DnsMethod::Resolvconf;
  return DnsMethod::File;
}

const char* dnsMethodName(DnsMethod method) {
  switch (method) {
    case DnsMethod::Resolved: return "resolved";
    case DnsMethod::Resolvconf: return "resolvconf";
    // File falls through to the shared return below, so every value gets a name.
    case DnsMethod::File: break;
  }
  return "file";
}

// Leaves method unchanged when no name matches; restoreDns relies on this to keep its File
// default.
bool parseDnsMethod(const std::string& name, DnsMethod& method) {
  for (DnsMethod m : {DnsMethod::Resolved, DnsMethod::Resolvconf, DnsMethod::File})
    if (name == dnsMethodName(m)) {
      method = m;
      return true;
    }
  return false;
}

// Servers come out in pushed order; with no domains the search line is left out.
std::string resolvConfText(const DnsSettings& settings) {
  std::string text = "# Written by velmora-helper while the VPN tunnel is up; restored when it goes down.\n";
  for (const std::string& s : settings.servers) text += "nameserver " + s + "\n";
  if (!settings.domains.empty()) {
    text += "search";
    for (const std::string& d : settings.domains) text += " " + d;
    text += "\n";
  }
  return text;
}

std::vector<Command> resolvedUpCommands(const std::string& device, const DnsSettings& settings) {
  Command dns{"resolvectl", "dns", device};
  dns.insert(dns.end(), settings.servers.begin(), settings.servers.end());
  // "~." routes lookups for every domain to this link; the pushed domains follow it in the same
  // command.
  Command domain{"resolvectl", "domain", device, "~."};
  domain.insert(domain.end(), settings.domains.begin(), settings.domains.end());
  return {dns, domain, {"resolvectl", "default-route", device, "yes"}};
}

std::vector<Command> resolvedDownCommands(const std::string& device) { return {{"resolvectl", "revert", device}}; }

// The record is named after the device, e.g. "tun0.velmora", and the down command removes the same
// name.
Command resolvconfUpCommand(const std::string& device) { return {"resolvconf", "-a", device + ".velmora"}; }

Command resolvconfDownCommand(const std::string& device) { return {"resolvconf", "-d", device + ".velmora"}; }

// 15 characters is the longest Linux interface name; "." and ".." pass the character check, so
// they are rejected explicitly.
bool isDeviceName(const std::string& device) {
  return !device.empty() && device.size() <= 15 && device != "." && device != ".." &&
         std::all_of(device.begin(), device.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
         });
}

}  // namespace velmora::helper
