// The proxied protocols: the pre-tunnel starts first, OpenVPN follows through its proxy, and the
// pre-tunnel is restarted on its errors and on OpenVPN's resets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioFixture.h"
#include "session/CommandLines.h"
#include "session/ConnectDisconnect.h"
#include "supervision/PreTunnelSupervisor.h"

namespace velmora::test {
namespace {

// One parameter of the suite: its name for the output and whether it tests the HTTP proxy or, if
// false, SOCKS.
struct Proxied {
  const char* name;
  bool http;
};

// Lets gtest print the parameter by its name in failure messages.
void PrintTo(const Proxied& p, std::ostream* os) { *os << p.name; }

class PreTunnelTest : public ScenarioTest, public ::testing::WithParamInterface<Proxied> {
 protected:
  // Checks the protocol box that matches the parameter; the other three methods pick the matching
  // command-line builder and runner the same way.
  void choose() { (GetParam().http ? form_->htcp : form_->stcp).setChecked(true); }
  std::string proxiedLine() { return GetParam().http ? httpProxiedCommandLine(*form_) : socksProxiedCommandLine(*form_); }
  TDosCommand& preTunnel() { return GetParam().http ? form_->httpsvpn : form_->socksvpn; }
  // Scripts the pre-tunnel's first run and OpenVPN's output (a second pre-tunnel run just
  // starts), connects at the location and waits until the pre-tunnel has started again.
  bool connectUntilThePreTunnelRestarts(int location, const std::vector<std::string>& firstRun,
                                        const std::vector<std::string>& openvpn) {
    // The last argument numbers the pre-tunnel's runs, so the first and second runs get different
    // scripts.
    script("openvpnserv2.exe", firstRun, 1);
    script("openvpnserv2.exe", {"out Xray 1.5.4 started"}, 2);
    script("openvpn.exe", openvpn);
    choose();
    form_->host.setItemIndex(location);
    click();
    return waitFor([&] { return runsOf("openvpnserv2.exe").size() == 2; }, std::chrono::seconds(8));
  }
};

TEST_P(PreTunnelTest, StartPhraseStartsOpenVpnThroughTheProxy) {
  script("openvpnserv2.exe", {"out Xray 1.5.4 started"});
  script("openvpn.exe", {"out Initialization Sequence Completed"});
  choose();
  form_->host.setItemIndex(2);
  form_->txt_tcpportvpn5.setText("8001");
  click();
  EXPECT_EQ(form_->log.Lines()[0], "Velmora-V2RAY>_ XRay Is Starting...");
  EXPECT_EQ(preTunnel().CommandLine, GetParam().http ? httpPreTunnelCommandLine() : socksPreTunnelCommandLine());
  ASSERT_TRUE(waitForLog("Initialization Sequence Completed"));
  EXPECT_EQ(form_->titty.CommandLine, proxiedLine());
  EXPECT_NE(form_->titty.CommandLine.find("de-nue.vpn.velmora.test 8001"), std::string::npos);
  EXPECT_NE(form_->titty.CommandLine.find(GetParam().http ? "--http-proxy  127.0.0.10 58643" : "--socks-proxy  127.0.0.9 58642"),
            std::string::npos);
  EXPECT_TRUE(form_->Timer1.Enabled());
  EXPECT_EQ(runsOf("openvpnserv2.exe").size(), 1u);
  ASSERT_EQ(runsOf("openvpn.exe").size(), 1u);  // only the proxied line ran
  EXPECT_NE(runsOf("openvpn.exe")[0].find(GetParam().http ? "--http-proxy" : "--socks-proxy"), std::string::npos);
  tick();
  EXPECT_EQ(form_->status.Caption(), "Connected");
}

// An error line from the pre-tunnel restarts it and shows "Reconnecting" in yellow. The second
// run's start phrase logs "XRay Started" and starts OpenVPN only once, leaving a single pre-tunnel
// child alive.
TEST_P(PreTunnelTest, ErrorLineRestartsThePreTunnelWhichThenStartsOpenVpn) {
  ASSERT_TRUE(connectUntilThePreTunnelRestarts(0, {"out proxy: network error while listening"}, {"out waiting"}));
  EXPECT_EQ(form_->status.Caption(), "Reconnecting");
  EXPECT_EQ(form_->shape1.BrushColor(), clYellow);
  ASSERT_TRUE(waitForLog("waiting"));
  EXPECT_EQ(form_->log.Lines()[0], "VelmoraV2Ray>_ XRay Started...");
  EXPECT_EQ(runsOf("openvpn.exe").size(), 1u);
  EXPECT_EQ(liveChildrenNamed("openvpnserv2.exe"), 1);
}

// OpenVPN's reset message does not restart the pre-tunnel at once: the restart waits for the
// pre-tunnel's next line, which comes after 700 ms, and then OpenVPN runs a second time.
TEST_P(PreTunnelTest, OpenVpnResetInTheLogRestartsAtTheNextPreTunnelLine) {
  ASSERT_TRUE(connectUntilThePreTunnelRestarts(
      4, {"out Xray 1.5.4 started", "sleep 700", "out accepted tcp connection"}, {"out Connection reset, restarting"}));
  ASSERT_TRUE(waitFor([&] { return runsOf("openvpn.exe").size() == 2; }));
  EXPECT_EQ(form_->status.Caption(), "Reconnecting");
  EXPECT_TRUE(form_->vpn_active);
}

// Once UDP is checked, the start phrase is ignored: no command line is set and OpenVPN does not
// run.
TEST_P(PreTunnelTest, StartPhraseIsIgnoredWhenTheProtocolIsNotChecked) {
  choose();
  form_->udp.setChecked(true);
  if (GetParam().http)
    httpsvpnNewLine(*form_, "Xray 1.5.4 started");
  else
    socksvpnNewLine(*form_, "Xray 1.5.4 started");
  EXPECT_TRUE(form_->titty.CommandLine.empty());
  EXPECT_TRUE(runsOf("openvpn.exe").empty());
}

// "Error:" with a capital E neither restarts the pre-tunnel nor changes the "Idle" status.
TEST_P(PreTunnelTest, ACapitalisedErrorAloneRestartsNothing) {
  choose();
  auto handler = GetParam().http ? &httpsvpnNewLine : &socksvpnNewLine;
  handler(*form_, "Error: nothing to see");
  EXPECT_EQ(form_->status.Caption(), "Idle");
  EXPECT_TRUE(runsOf("openvpnserv2.exe").empty());
}

// With no location chosen, a click only shows "Connecting": neither the pre-tunnel nor OpenVPN
// runs within 200 ms.
TEST_P(PreTunnelTest, NoLocationStartsNoPreTunnel) {
  choose();
  form_->host.setItemIndex(-1);
  click();
  loop_.runFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(runsOf("openvpnserv2.exe").empty());
  EXPECT_TRUE(runsOf("openvpn.exe").empty());
  EXPECT_EQ(form_->status.Caption(), "Connecting");
}

// Each test runs twice, named by the parameter as "Http" and "Socks".
INSTANTIATE_TEST_SUITE_P(Both, PreTunnelTest, ::testing::Values(Proxied{"Http", true}, Proxied{"Socks", false}),
                         [](const ::testing::TestParamInfo<Proxied>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace velmora::test
