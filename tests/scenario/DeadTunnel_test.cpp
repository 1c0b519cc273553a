// A dead tunnel is shown as dead: OpenVPN ending on its own (killed from outside, or failing at
// start) ends the session with "Not Connected" and a box quoting its last error line, while every
// end the user or the client itself brings about stays silent.

#include <gtest/gtest.h>

#include "ScenarioFixture.h"
#include "app/AddressCommands.h"
#include "process/ProcessTerminator.h"
#include "supervision/DeadTunnel.h"
#include "supervision/OutputWatcher.h"
#include "support/ExpectedTexts.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// The box text is the stopped message alone when there is no line to quote, otherwise the message,
// a blank line (two CRLFs) and the quoted line.
std::string stoppedBox(const std::string& line) {
  return line.empty() ? std::string(kOpenVpnStoppedMessage) : std::string(kOpenVpnStoppedMessage) + "\r\n\r\n" + line;
}

// The quoted text is the highest-ranked error line, not the last output: in the fourth case, "some
// note" follows the error but is not quoted. A kill from outside leaves nothing to quote.
TEST_F(ScenarioTest, OpenVpnEndingOnItsOwnEndsTheSessionWithABoxQuotingItsError) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    bool connectFirst;      // "Connected" before OpenVPN ends
    bool killFromOutside;   // ended by someone else, not by its own exit
    std::string quoted;
  } cases[] = {
      {"no permission for the tun device",
       {"out ERROR: Cannot ioctl TUNSETIFF tun: Operation not permitted (errno=1)", "out Exiting due to fatal error",
        "exit 1"},
       false, false, "ERROR: Cannot ioctl TUNSETIFF tun: Operation not permitted (errno=1)"},
      {"refused by the helper",
       {"out velmora-helper: request refused: the option \"--plugin\" is not allowed", "exit 1"}, false, false,
       "velmora-helper: request refused: the option \"--plugin\" is not allowed"},
      {"killed from outside while connected",
       {"out Initialization Sequence Completed", "hang"}, true, true, ""},
      {"an error line, then plain lines, then the end",
       {"out Initialization Sequence Completed", "sleep 300", "out write UDPv4: Network is unreachable error",
        "out some note", "exit 0"},
       true, false, "write UDPv4: Network is unreachable error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script("openvpn.exe", c.script);
    dialogs_.boxes.clear();
    form_->host.setItemIndex(0);
    click();
    // The boxes raised while connecting are cleared, so only the dead-tunnel box is counted.
    if (c.connectFirst) {
      ASSERT_TRUE(waitForLog("Initialization Sequence Completed"));
      tick();
      ASSERT_EQ(form_->status.Caption(), "Connected");
      dialogs_.boxes.clear();
    }
    if (c.killFromOutside) TerminateProcessesByName("openvpn.exe");
    ASSERT_TRUE(waitFor([&] { return !dialogs_.boxes.empty(); })) << "status: " << form_->status.Caption();
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, stoppedBox(c.quoted));
    EXPECT_EQ(dialogs_.boxes[0].caption, "Error");
    EXPECT_EQ(dialogs_.boxes[0].flags, MB_ICONERROR);
    // The session is torn down the same way in every case. No address commands are sent, since the
    // kill switch is off.
    EXPECT_EQ(form_->status.Caption(), "Not Connected");
    EXPECT_EQ(form_->shape1.BrushColor(), clRed);
    EXPECT_EQ(form_->btn_start.Caption(), "Connect");
    EXPECT_FALSE(form_->vpn_active);
    EXPECT_FALSE(form_->Timer1.Enabled());
    EXPECT_EQ(enabledSessionControls(), kAllSessionControls);
    EXPECT_TRUE(shell_.requests.empty());
    // The next click connects again.
    script("openvpn.exe", {"out running"});
    click();
    EXPECT_EQ(form_->status.Caption(), "Connecting");
    ASSERT_TRUE(waitForLog("running"));
    click();
  }
}

// With the kill switch on, a dead tunnel sends exactly the release command and shows "No internet
// connection" instead of "Not Connected".
TEST_F(ScenarioTest, WithTheKillSwitchOnADeadTunnelGivesUpTheAddressesLikeADrop) {
  script("openvpn.exe", {"out Initialization Sequence Completed", "hang"});
  form_->killswitch.setSliderOn(true);
  click();
  ASSERT_TRUE(waitForLog("Initialization Sequence Completed"));
  tick();
  dialogs_.boxes.clear();
  TerminateProcessesByName("openvpn.exe");
  ASSERT_TRUE(waitFor([&] { return !dialogs_.boxes.empty(); }));
  EXPECT_EQ(dialogs_.boxes[0].text, stoppedBox(""));
  ASSERT_EQ(shell_.requests.size(), 1u);
  EXPECT_EQ(shell_.requests[0], releaseCommand());
  EXPECT_EQ(form_->status.Caption(), "No internet connection");
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  EXPECT_FALSE(form_->vpn_active);
  EXPECT_FALSE(form_->Timer1.Enabled());
}

TEST_F(ScenarioTest, EndsTheUserOrTheClientBringsAboutShowNoDeadTunnelBox) {
  // Disconnect while OpenVPN runs.
  script("openvpn.exe", {"out running"});
  click();
  ASSERT_TRUE(waitForLog("running"));
  click();
  loop_.runFor(300ms);
  EXPECT_TRUE(dialogs_.boxes.empty());
  EXPECT_EQ(form_->status.Caption(), "Not Connected");

  // An account refused: OpenVPN exits by itself, and the watcher's own box is the only one.
  script("openvpn.exe", {"out AUTH: Received control message: AUTH_FAILED",
                         "out SIGTERM[soft,auth-failure] received, process exiting", "exit 1"});
  click();
  ASSERT_TRUE(waitFor([&] { return liveChildrenNamed("openvpn.exe") == 0; }));
  loop_.runFor(200ms);
  EXPECT_TRUE(dialogs_.boxes.empty()) << "before the watcher's tick";
  tick();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, test::kExpectedAuthFailure);

  // The window closes during a session.
  dialogs_.boxes.clear();
  script("openvpn.exe", {"out running"});
  click();
  ASSERT_TRUE(waitForLog("running"));
  // Closing the window during a session must raise no box either.
  form_->Close();
  loop_.runFor(300ms);
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(ScenarioTest, APreTunnelRestartThatEndsOpenVpnShowsNoDeadTunnelBox) {
  // The first pre-tunnel run prints an error line after 400 ms, which restarts the pre-tunnel and
  // with it OpenVPN. Two OpenVPN runs show that the restart happened without a box, and the
  // session stays active.
  script("openvpnserv2.exe", {"out Xray 1.5.4 started", "sleep 400", "out proxy: network error"}, 1);
  script("openvpnserv2.exe", {"out Xray 1.5.4 started"}, 2);
  script("openvpn.exe", {"out running through the proxy"});
  form_->stcp.setChecked(true);
  form_->host.setItemIndex(0);
  click();
  ASSERT_TRUE(waitFor([&] { return runsOf("openvpn.exe").size() == 2; }, 8s));
  loop_.runFor(300ms);
  EXPECT_TRUE(dialogs_.boxes.empty());
  EXPECT_TRUE(form_->vpn_active);
  EXPECT_EQ(form_->btn_start.Caption(), "Disconnect");
}

// Explicit error reports rank 2, a TLS error ranks 1, and generic closing or progress lines rank
// 0, so they are never preferred for quoting.
TEST(DeadTunnelRanks, ErrorReportsOutrankTheGenericLastWords) {
  const struct {
    const char* line;
    int rank;
  } cases[] = {
      {"ERROR: Cannot ioctl TUNSETIFF tun: Operation not permitted (errno=1)", 2},
      {"Options error: --ca fails with '/dev/fd/4': No such file or directory", 2},
      {"velmora-helper: request refused: the option \"--up\" is not allowed", 2},
      {"openvpn.exe: ERROR: the Velmora service is not running", 2},
      {"TLS Error: TLS handshake failed", 1},
      {"Exiting due to fatal error", 0},
      {"Initialization Sequence Completed", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(errorLineRank(c.line), c.rank);
  }
}

}  // namespace
}  // namespace velmora::test
