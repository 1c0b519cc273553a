// The helper's allow-list: the client's own four command lines (built by the client's builders,
// split the way the runner splits them, with what openvpn.exe adds) pass; everything else is
// refused with one line.

#include <gtest/gtest.h>

#include "support/FormHarness.h"
#include "helper/CommandPolicy.h"
#include "platform/HelperProtocol.h"
#include "platform/ProcessSpawn.h"
#include "session/CommandLines.h"

namespace velmora::helper {
namespace {

// What openvpn.exe receives from the runner and sends on: the arguments after the program, our
// leading --ignore-unknown-option and trailing --mute 0.
std::vector<RunArgument> requestFor(const std::string& commandLine) {
  // The predicate passed to splitCommandLine returns false for every word; the first word, the
  // program, is dropped below.
  std::vector<std::string> argv = splitCommandLine(commandLine, [](const std::string&) { return false; });
  // block-outside-dns is the value the client pairs with --ignore-unknown-option; another value,
  // such as plugin, is refused.
  std::vector<std::string> args{"--ignore-unknown-option", "block-outside-dns"};
  args.insert(args.end(), argv.begin() + 1, argv.end());
  args.insert(args.end(), {"--mute", "0"});
  return runArgumentsFor(args);
}

// Wraps words as given, with no program to drop and nothing added, for requests built by hand.
std::vector<RunArgument> plain(std::initializer_list<const char*> words) {
  std::vector<std::string> args(words.begin(), words.end());
  return runArgumentsFor(args);
}

// Builds the client's four lines from a form with a host and both ports set. The proxy fields are
// first checked to hold loopback addresses, since the policy refuses proxies off loopback.
TEST(CommandPolicy, TheClientsFourCommandLinesPassWithFilesAsDescriptors) {
  test::FormHarness t;
  t.form.ipvpn = "fr-par.vpn.velmora.test";
  t.form.udpportvpn = "1194";
  t.form.tcpportvpn = "8000";
  ASSERT_EQ(t.form.http_proxy.Text(), "127.0.0.10");
  ASSERT_EQ(t.form.sproxy.Text(), "127.0.0.9");
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"UDP", udpCommandLine(t.form)},
      {"TCP", tcpCommandLine(t.form)},
      {"HTTP proxied", httpProxiedCommandLine(t.form)},
      {"SOCKS proxied", socksProxiedCommandLine(t.form)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each line must pass, and the verdict's argument list is what would be handed on.
    const PolicyVerdict v = checkRunRequest(requestFor(c.line));
    ASSERT_TRUE(v.allowed) << v.refusal;
    const std::vector<std::string>& a = v.openvpnArgs;
    // The five files, in the order of the line, as the descriptors 3..7.
    auto after = [&a](const std::string& option) {
      const auto it = std::find(a.begin(), a.end(), option);
      // Gives the word after an option, or an empty string when the option is missing or is the
      // last word.
      return it == a.end() || it + 1 == a.end() ? std::string() : *(it + 1);
    };
    EXPECT_EQ(after("--auth-user-pass"), "/dev/fd/3");
    EXPECT_EQ(after("--ca"), "/dev/fd/4");
    EXPECT_EQ(after("--cert"), "/dev/fd/5");
    EXPECT_EQ(after("--key"), "/dev/fd/6");
    EXPECT_EQ(after("--tls-auth"), "/dev/fd/7");
    EXPECT_EQ(after("--remote"), "fr-par.vpn.velmora.test");
    // The last word is the 0 of the trailing --mute 0 that requestFor adds.
    EXPECT_EQ(a.back(), "0");
  }
  // No location ever chosen: "--remote" with the host and no port still passes.
  t.form.udpportvpn.clear();
  // With the UDP port cleared, the line's --remote carries only the host, and the line is still
  // accepted.
  const PolicyVerdict v = checkRunRequest(requestFor(udpCommandLine(t.form)));
  EXPECT_TRUE(v.allowed) << v.refusal;
}

TEST(CommandPolicy, RefusesEverythingElseWithOneLine) {
  // A minimal client line that every case extends; it includes --client, which the policy
  // requires.
  const char* const base[] = {"--client", "--dev", "tun", "--remote", "fr-par.vpn.velmora.test", "1194"};
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* says;
  } cases[] = {
      {"plugin", {"--plugin", "/tmp/evil.so"}, "\"--plugin\" is not allowed"},
      {"up script", {"--up", "/tmp/x"}, "\"--up\" is not allowed"},
      {"config", {"--config", "/etc/shadow"}, "\"--config\" is not allowed"},
      {"script security", {"--script-security", "2"}, "\"--script-security\" is not allowed"},
      {"management", {"--management", "127.0.0.1", "7505"}, "\"--management\" is not allowed"},
      {"log file", {"--log", "/etc/passwd"}, "\"--log\" is not allowed"},
      {"cd", {"--cd", "/"}, "\"--cd\" is not allowed"},
      {"unknown option", {"--frobnicate"}, "\"--frobnicate\" is not allowed"},
      {"proxy off loopback", {"--http-proxy", "198.18.0.1", "8080"}, "must name a proxy on loopback"},
      {"socks proxy by name", {"--socks-proxy", "proxy.example", "1080"}, "must name a proxy on loopback"},
      {"proxy with an auth file", {"--http-proxy", "127.0.0.10", "58643", "/etc/shadow"}, "unexpected argument"},
      {"a path for a file", {"--ca", "AppProfile/cert/ca.crt"}, "files must be passed as open descriptors"},
      {"stray word", {"hello"}, "unexpected argument \"hello\""},
      {"second remote", {"--remote", "nl-ams.vpn.velmora.test", "1194"}, "--remote is given twice"},
      {"dev tap", {"--nobind", "--verb", "3", "--proto", "udp", "--dev", "tap"}, "--dev is given twice"},
      {"bad port", {"--http-proxy", "127.0.0.10", "99999"}, "malformed port"},
      {"verb out of range", {"--verb", "12"}, "does not allow the value \"12\""},
      {"ignore any option", {"--ignore-unknown-option", "plugin"}, "does not allow the value \"plugin\""},
      {"value missing", {"--verb"}, "--verb lacks a value"},
      {"newline in a value", {"--cipher", "AES\nup"}, "does not allow the value \"AES?up\""},
  };
  // Each case appends its words to the base and expects a one-line refusal naming the offending
  // option or value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args(std::begin(base), std::end(base));
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::vector<RunArgument> request = runArgumentsFor(args);
    // A file argument sent as a path is what a caller that opens nothing would send.
    for (RunArgument& a : request) a.isFile = false;
    const PolicyVerdict v = checkRunRequest(request);
    EXPECT_FALSE(v.allowed);
    // A refused request carries no arguments at all.
    EXPECT_TRUE(v.openvpnArgs.empty());
    // The refusal must contain the case's phrase, start with the helper's prefix and hold no
    // newline; a newline inside a value shows in the refusal as a question mark.
    EXPECT_NE(v.refusal.find(c.says), std::string::npos) << v.refusal;
    EXPECT_EQ(v.refusal.rfind("velmora-helper: request refused: ", 0), 0u) << v.refusal;
    EXPECT_EQ(v.refusal.find('\n'), std::string::npos);
  }
  // Only client lines: a line without --client is refused even when every option is allowed.
  EXPECT_FALSE(checkRunRequest(plain({"--dev", "tun", "--verb", "3"})).allowed);
  // A file where text belongs.
  std::vector<RunArgument> fileAsHost = plain({"--client", "--remote", "x"});
  // The third argument, the host after --remote, is flagged as a file, which is refused because a
  // host is text.
  fileAsHost[2].isFile = true;
  EXPECT_FALSE(checkRunRequest(fileAsHost).allowed);
}

TEST(CommandPolicy, ValueShapes) {
  struct Case {
    const char* text;
    bool host, port, loopback;
  } cases[] = {
      {"fr-par.vpn.velmora.test", true, false, false},
      {"198.18.0.1", true, false, false},
      {"127.0.0.10", true, false, true},
      {"::1", false, false, true},
      {"1194", true, true, false},
      {"65535", true, true, false},
      {"65536", true, false, false},
      {"0", true, false, false},
      {"-oProxyCommand", false, false, false},
      {"a..b", false, false, false},
      {"host name", false, false, false},
      {"", false, false, false},
      {"127.0.0.256", true, false, false},
      {"127.1", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isHostShape(c.text), c.host);
    EXPECT_EQ(isPortShape(c.text), c.port);
    EXPECT_EQ(isLoopbackAddress(c.text), c.loopback);
  }
}

}  // namespace
}  // namespace velmora::helper
