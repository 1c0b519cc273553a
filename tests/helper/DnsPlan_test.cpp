// The DNS script's decisions: which pushed options count, which resolver manager takes them, and
// what is written or run for each.

#include <gtest/gtest.h>

#include "helper/DnsPlan.h"

namespace velmora::helper {
namespace {

// Each case passes foreign_option_N variables to dnsSettingsFromEnvironment and compares the
// servers and domains it returns. The expectations show the rules: numbering starts at 1 and
// reading stops at the first missing number, so option 3 is never seen after a gap at 2. A
// repeated server is kept once. DOMAIN comes before DOMAIN-SEARCH whatever their order. An option
// that holds a line break, has an extra word, gives a non-address or is of another kind
// contributes nothing.
TEST(DnsPlan, PushedOptionsAreReadInOrderAndOnlyInASaneShape) {
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    DnsSettings expected;
  } cases[] = {
      {"none", {}, {}},
      {"one server and a domain",
       {{"foreign_option_1", "dhcp-option DNS 198.18.8.1"}, {"foreign_option_2", "dhcp-option DOMAIN vpn.velmora.test"}},
       {{"198.18.8.1"}, {"vpn.velmora.test"}}},
      {"search domains after the domain, repeats once",
       {{"foreign_option_1", "dhcp-option DOMAIN-SEARCH b.test"}, {"foreign_option_2", "dhcp-option DNS 198.18.8.1"},
        {"foreign_option_3", "dhcp-option DOMAIN a.test"}, {"foreign_option_4", "dhcp-option DNS 198.18.8.1"},
        {"foreign_option_5", "dhcp-option DNS6 2001:db8::53"}},
       {{"198.18.8.1", "2001:db8::53"}, {"a.test", "b.test"}}},
      {"stops at the first gap",
       {{"foreign_option_1", "dhcp-option DNS 198.18.8.1"}, {"foreign_option_3", "dhcp-option DNS 198.18.8.2"}},
       {{"198.18.8.1"}, {}}},
      {"injection and garbage dropped",
       {{"foreign_option_1", "dhcp-option DNS 198.18.8.1\nnameserver 8.8.8.8"},
        {"foreign_option_2", "dhcp-option DOMAIN evil\nnameserver"},
        {"foreign_option_3", "dhcp-option DNS not-an-address"},
        {"foreign_option_4", "dhcp-option DNS 198.18.8.9 extra"},
        {"foreign_option_5", "dhcp-option WINS 198.18.8.3"},
        {"foreign_option_6", "route 198.18.0.0"}},
       {}},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case name, since all cases share one EXPECT_EQ.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dnsSettingsFromEnvironment(c.env), c.expected);
  }
}

TEST(DnsPlan, MethodByWhatTheMachineRuns) {
  // Only the two flags decide the method: the first one alone gives Resolved whatever the second,
  // the second alone gives Resolvconf, and neither gives File.
  EXPECT_EQ(chooseDnsMethod({true, true}), DnsMethod::Resolved);
  EXPECT_EQ(chooseDnsMethod({true, false}), DnsMethod::Resolved);
  EXPECT_EQ(chooseDnsMethod({false, true}), DnsMethod::Resolvconf);
  EXPECT_EQ(chooseDnsMethod({false, false}), DnsMethod::File);
  // Each method's name must parse back to the same method, so dnsMethodName and parseDnsMethod
  // stay in step.
  for (DnsMethod m : {DnsMethod::Resolved, DnsMethod::Resolvconf, DnsMethod::File}) {
    DnsMethod back = DnsMethod::File;
    EXPECT_TRUE(parseDnsMethod(dnsMethodName(m), back));
    EXPECT_EQ(back, m);
  }
  DnsMethod m;
  // An unknown name returns false; m is not read afterwards.
  EXPECT_FALSE(parseDnsMethod("netplan", m));
}

TEST(DnsPlan, TextAndCommandsSendEveryLookupThroughTheTunnel) {
  const DnsSettings s{{"198.18.8.1", "198.18.8.2"}, {"velmora.test"}};
  EXPECT_EQ(resolvConfText(s),
            "# Written by velmora-helper while the VPN tunnel is up; restored when it goes down.\n"
            "nameserver 198.18.8.1\nnameserver 198.18.8.2\nsearch velmora.test\n");
  // For resolved, every lookup goes to tun0 in three steps: its servers, then the "~." routing
  // domain beside the search domain, then tun0 as the default route.
  const std::vector<Command> up = resolvedUpCommands("tun0", s);
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[0], (Command{"resolvectl", "dns", "tun0", "198.18.8.1", "198.18.8.2"}));
  EXPECT_EQ(up[1], (Command{"resolvectl", "domain", "tun0", "~.", "velmora.test"}));
  EXPECT_EQ(up[2], (Command{"resolvectl", "default-route", "tun0", "yes"}));
  // Going down reverts the whole link in one command, so no server list is needed.
  EXPECT_EQ(resolvedDownCommands("tun0"), (std::vector<Command>{{"resolvectl", "revert", "tun0"}}));
  // Resolvconf gets the record name "<device>.velmora" both ways, so -d removes exactly what -a
  // added.
  EXPECT_EQ(resolvconfUpCommand("tun0"), (Command{"resolvconf", "-a", "tun0.velmora"}));
  EXPECT_EQ(resolvconfDownCommand("tun0"), (Command{"resolvconf", "-d", "tun0.velmora"}));
  // Device names go into commands and record names, so a path part, a space or an empty name is
  // rejected.
  EXPECT_TRUE(isDeviceName("tun0"));
  EXPECT_FALSE(isDeviceName("../etc"));
  EXPECT_FALSE(isDeviceName("tun0 -x"));
  EXPECT_FALSE(isDeviceName(""));
}

}  // namespace
}  // namespace velmora::helper
