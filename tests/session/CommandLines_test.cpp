/*
 * Checks, character for character, the OpenVPN command lines the client builds: the direct UDP and
 * TCP lines, the two lines through a local HTTP or SOCKS proxy, and the two pre-tunnel program
 * paths. The fixture picks location 0 and calls selectServerForConnect, so each line starts from
 * slot 1's server and ports. Double blanks in the expected texts are part of the lines. Other
 * tests pin their causes: empty ports, empty proxy fields and fixed gaps in the option lists.
 */
#include "session/CommandLines.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Paths.h"
#include "session/ServerCatalogue.h"
#include "support/FormHarness.h"

namespace velmora {
namespace {

class CommandLinesTest : public ::testing::Test {
 protected:
  // selectServerForConnect fills the form's server and port fields from the chosen slot before any
  // line is built, as a Connect does.
  CommandLinesTest() {
    t.form.host.setItemIndex(0);
    selectServerForConnect(t.form);
  }
  test::FormHarness t;
};

TEST_F(CommandLinesTest, DirectLinesByteForByte) {
  // After the protocol, the server and UDP's exit notice, both lines end alike.
  const std::string tail =
      " --nobind --mute-replay-warnings --reneg-sec 0 --sndbuf 100000 --rcvbuf 100000 --route-method exe"
      " --route-delay 2  --tun-mtu 1500 --tun-mtu-extra 32 --mssfix 0 --keepalive 10 30"
      " --cipher AES-256-CBC --auth SHA256 --verb 3 --remote-cert-tls server --mute 3 --comp-lzo"
      " --key-direction 1 --ca AppProfile\\cert\\ca.crt --cert AppProfile\\cert\\cert.crt"
      " --key AppProfile\\cert\\key.key --tls-auth AppProfile\\cert\\ta.key 1"
      " --ignore-unknown-option block-outside-dns --block-outside-dns";
  // UDP uses port 1194 and adds --explicit-exit-notify 2 before the shared tail; TCP uses 8000 and
  // goes straight to the tail.
  EXPECT_EQ(udpCommandLine(t.form),
            "AppProfile\\openvpn.exe --client --dev tun --proto udp --remote fr-par.vpn.velmora.test 1194"
            " --auth-user-pass AppProfile\\account.dat --auth-nocache --explicit-exit-notify 2" +
                tail);
  EXPECT_EQ(tcpCommandLine(t.form),
            "AppProfile\\openvpn.exe --client --dev tun --proto tcp --remote fr-par.vpn.velmora.test 8000"
            " --auth-user-pass AppProfile\\account.dat --auth-nocache" +
                tail);
}

TEST_F(CommandLinesTest, ProxiedLinesByteForByte) {
  // The proxied lines share one head. Its option order differs from the direct tail, with
  // --keepalive 10 60 instead of 10 30, and the two lines differ only in the proxy option.
  const std::string head =
      "AppProfile\\openvpn.exe --client --dev tun --proto tcp --remote fr-par.vpn.velmora.test 8000"
      " --auth-user-pass AppProfile\\account.dat --auth-nocache"
      " --nobind --mute-replay-warnings --reneg-sec 0 --sndbuf 100000 --rcvbuf 100000 --route-method exe"
      " --route-delay 2 --block-outside-dns --ignore-unknown-option block-outside-dns"
      " --tun-mtu 1500 --tun-mtu-extra 32 --mssfix 0 --keepalive 10 60 --cipher AES-256-CBC --auth SHA256"
      " --remote-cert-tls server  --verb 3 --mute 3 --comp-lzo --key-direction 1"
      " --ca AppProfile\\cert\\ca.crt --cert AppProfile\\cert\\cert.crt --key AppProfile\\cert\\key.key"
      " --tls-auth AppProfile\\cert\\ta.key 1";
  EXPECT_EQ(httpProxiedCommandLine(t.form),
            head + " --http-proxy  127.0.0.10 58643 --connect-retry-max 15 --resolv-retry infinite");
  EXPECT_EQ(socksProxiedCommandLine(t.form),
            head + " --socks-proxy  127.0.0.9 58642 --connect-retry-max 15 --resolv-retry infinite");
}

TEST_F(CommandLinesTest, PreTunnelLinesByteForByte) {
  // The directory is used as given and a backslash path is appended to it, so a trailing '/'
  // yields '/\'.
  EXPECT_EQ(httpPreTunnelCommandLine("/opt/velmora/"),
            "/opt/velmora/\\AppProfile\\driver\\win86\\autoinstall1\\Openvpn2.5\\openvpnserv2.exe");
  EXPECT_EQ(socksPreTunnelCommandLine("/opt/velmora/"),
            "/opt/velmora/\\AppProfile\\driver\\win86\\autoinstall2\\Openvpn2.5\\openvpnserv2.exe");
  // A blank in the executable's directory stays as it is: nothing is quoted.
  EXPECT_EQ(httpPreTunnelCommandLine("/home/a user/Velmora VPN/"),
            "/home/a user/Velmora VPN/\\AppProfile\\driver\\win86\\autoinstall1\\Openvpn2.5\\openvpnserv2.exe");
  // Without an argument, both functions use executableDirectory().
  EXPECT_EQ(socksPreTunnelCommandLine(), executableDirectory() +
                                             "\\AppProfile\\driver\\win86\\autoinstall2\\Openvpn2.5\\openvpnserv2.exe");
  EXPECT_EQ(httpPreTunnelCommandLine(), httpPreTunnelCommandLine(executableDirectory()));
}

TEST_F(CommandLinesTest, EmptyPortsLeaveTwoBlanks) {
  // A fresh form has no ports selected, so each line has two blanks between the host and
  // --auth-user-pass.
  test::FormHarness fresh;
  fresh.form.ipvpn = "host.example";
  EXPECT_NE(udpCommandLine(fresh.form).find(" --remote host.example  --auth-user-pass "), std::string::npos);
  EXPECT_NE(tcpCommandLine(fresh.form).find(" --remote host.example  --auth-user-pass "), std::string::npos);
  EXPECT_NE(httpProxiedCommandLine(fresh.form).find(" --remote host.example  --auth-user-pass "), std::string::npos);
}

TEST_F(CommandLinesTest, ProxyFieldsAreReadAtBuildTime) {
  // The proxy fields are read as text when the line is built, with no checks: "8080 extra" passes
  // through unchanged, and an empty SOCKS host leaves three blanks.
  t.form.http_proxy.setText("198.18.1.2");
  t.form.http_proxyport.setText("8080 extra");
  t.form.sproxy.setText("");
  t.form.sport.setText("1080");
  EXPECT_TRUE(httpProxiedCommandLine(t.form).ends_with(
      " --http-proxy  198.18.1.2 8080 extra --connect-retry-max 15 --resolv-retry infinite"));
  EXPECT_TRUE(socksProxiedCommandLine(t.form).ends_with(
      " --socks-proxy   1080 --connect-retry-max 15 --resolv-retry infinite"));
}

TEST_F(CommandLinesTest, ExplicitExitNotifyOnlyInTheUdpLine) {
  // Counts occurrences by resuming the search one character after each match, so overlapping
  // matches would each be counted.
  auto count = [](const std::string& s, const std::string& what) {
    int n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(udpCommandLine(t.form), "--explicit-exit-notify 2"), 1);
  EXPECT_EQ(count(tcpCommandLine(t.form), "--explicit-exit-notify"), 0);
  EXPECT_EQ(count(httpProxiedCommandLine(t.form), "--explicit-exit-notify"), 0);
  EXPECT_EQ(count(socksProxiedCommandLine(t.form), "--explicit-exit-notify"), 0);
}

}  // namespace
}  // namespace velmora
