/*
 * Tests the line events of the two pre-tunnel runners, httpsvpn and socksvpn. deliver hands a line
 * straight to a runner's OnNewLine as a whole line. A start phrase from the runner of the checked
 * protocol starts the main tunnel program through titty, with that protocol's proxy options, and
 * turns the watcher timer on. The same phrase from a runner whose protocol is unchecked starts
 * nothing. An error phrase clears the log and restarts only the runner that reported it.
 */
#include <string>

#include "SupervisionFixture.h"

namespace velmora {
namespace {

using test::SupervisionTest;

bool endsWith(const std::string& text, const std::string& tail) {
  // This is false when tail is longer than text. For example, "abc" with the tail "bc" compares
  // the two characters starting at offset 1.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void deliver(TDosCommand& runner, const std::string& line) { runner.OnNewLine(runner, line, TOutputType::otEntireLine); }

TEST_F(SupervisionTest, StartPhraseStartsOpenVpnThroughTheCheckedPreTunnel) {
  struct Case {
    const char* name;
    // Member pointers let one loop body check the HTTP pair and the SOCKS pair.
    TRadioButton TForm1::*protocol;
    TDosCommand TForm1::*runner;
    const char* proxyOption;
  };
  const Case cases[] = {
      {"HTTP", &TForm1::htcp, &TForm1::httpsvpn, " --http-proxy  127.0.0.10 58643 --connect-retry-max 15 --resolv-retry infinite"},
      {"SOCKS", &TForm1::stcp, &TForm1::socksvpn, " --socks-proxy  127.0.0.9 58642 --connect-retry-max 15 --resolv-retry infinite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::selectLocation(form, "France - Paris");
    (form.*c.protocol).setChecked(true);
    form.titty.CommandLine.clear();
    form.Timer1.setEnabled(false);
    deliver(form.*c.runner, "2026/12/12 20:00:00 [Warning] core: Xray 1.5.4 started");
    // rfind with start 0 returns 0 only when the command line begins with the expected prefix. The
    // host comes from the Paris selection, with TCP port 8000.
    EXPECT_EQ(form.titty.CommandLine.rfind(
                  "AppProfile\\openvpn.exe --client --dev tun --proto tcp --remote fr-par.vpn.velmora.test 8000", 0),
              0U)
        << form.titty.CommandLine;
    EXPECT_TRUE(endsWith(form.titty.CommandLine, c.proxyOption)) << form.titty.CommandLine;
    EXPECT_EQ(form.titty.OutputLines(), &form.log.Lines());
    EXPECT_TRUE(form.Timer1.Enabled());
    // Stopping titty keeps the next case, and the fixture's teardown, from meeting a tunnel that
    // is still running.
    form.titty.Stop();
  }
}

TEST_F(SupervisionTest, StartPhraseOfAnUncheckedPreTunnelIsIgnored) {
  // With UDP checked, neither proxied protocol is checked, so both runners' start phrases are
  // ignored.
  form.udp.setChecked(true);
  deliver(form.httpsvpn, "Xray 1.5.4 started");
  deliver(form.socksvpn, "Xray 1.5.4 started");
  EXPECT_TRUE(form.titty.CommandLine.empty());
  EXPECT_FALSE(form.titty.running());
}

TEST_F(SupervisionTest, ErrorPhraseRestartsThatPreTunnel) {
  form.htcp.setChecked(true);
  logLine("old output");
  deliver(form.httpsvpn, "Server unexpectedly closed network connection");
  EXPECT_EQ(form.status.Caption(), "Reconnecting");
  EXPECT_EQ(form.shape1.BrushColor(), clYellow);
  EXPECT_EQ(form.log.Text().find("old output"), std::string::npos);
  // The restart clears the old log output and then writes its start message.
  EXPECT_NE(form.log.Text().find("VelmoraV2Ray>_ XRay Started..."), std::string::npos);
  EXPECT_TRUE(endsWith(form.httpsvpn.CommandLine, "openvpnserv2.exe")) << form.httpsvpn.CommandLine;
  EXPECT_EQ(form.httpsvpn.OutputLines(), &form.log.Lines());
  EXPECT_TRUE(form.socksvpn.CommandLine.empty()) << "only the pre-tunnel that failed restarts";
}

}  // namespace
}  // namespace velmora
