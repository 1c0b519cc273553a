// Connect, Disconnect, the output watcher and the kill switch, driven through the whole model.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>


#include "ScenarioFixture.h"
#include "app/AddressCommands.h"
#include "session/CommandLines.h"
#include "session/ConnectDisconnect.h"
#include "supervision/KillSwitch.h"
#include "supervision/OutputWatcher.h"
#include "support/ExpectedTexts.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Two lines a completing openvpn prints: a version banner, then the completion phrase the watcher
// looks for.
const std::vector<std::string> kCompletes = {"out Tue Dec 12 OpenVPN 2.6.14", "out Initialization Sequence Completed"};

TEST_F(ScenarioTest, ConnectOverUdpStartsOpenVpnWithTheSlotsServerAndLocksTheControls) {
  script("openvpn.exe", {"out starting"});
  form_->host.setItemIndex(0);  // France - Paris, slot 1
  click();
  EXPECT_EQ(form_->btn_start.Caption(), "Disconnect");
  EXPECT_EQ(form_->status.Caption(), "Connecting");
  EXPECT_EQ(form_->shape1.BrushColor(), clYellow);
  EXPECT_EQ(enabledSessionControls(), 0);
  EXPECT_FALSE(form_->htcp.Enabled());
  EXPECT_FALSE(form_->stcp.Enabled());
  EXPECT_TRUE(form_->btn_start.Enabled());
  EXPECT_TRUE(form_->txt_ipvpn8.Enabled());  // slots 8 and 9 and the proxy fields stay editable
  EXPECT_TRUE(form_->http_proxy.Enabled());
  EXPECT_TRUE(form_->vpn_active);
  EXPECT_TRUE(form_->Timer1.Enabled());
  EXPECT_EQ(form_->ipvpn, "fr-par.vpn.velmora.test");
  EXPECT_EQ(form_->udpportvpn, "1194");
  // The runner's command line must equal, in full, the UDP line built from the current form.
  EXPECT_EQ(form_->titty.CommandLine, udpCommandLine(*form_));
  ASSERT_TRUE(waitForLog("starting"));
  auto runs = runsOf("openvpn.exe");
  ASSERT_EQ(runs.size(), 1u);
  // The recorded arguments are joined by '|', so this prefix pins the client mode, the protocol,
  // and slot 1's server and UDP port in order; rfind at position 0 tests for a prefix.
  EXPECT_EQ(runs[0].rfind("--client|--dev|tun|--proto|udp|--remote|fr-par.vpn.velmora.test|1194|", 0), 0u);
  // A direct UDP connect starts no pre-tunnel.
  EXPECT_TRUE(runsOf("openvpnserv2.exe").empty());
}

TEST_F(ScenarioTest, CompletionShowsConnectedAndTheLocationsMessage) {
  struct Case {
    const char* name;
    int location;
    const char* message;  // nullptr: no box
  };
  // Locations 0 and 1 give the plain notice, 8 and 9 the peer-to-peer notice, and -1 (nothing
  // chosen) no box at all.
  const Case cases[] = {
      {"France", 0, test::kExpectedSecured},
      {"Netherlands", 1, test::kExpectedSecured},
      {"India", 8, test::kExpectedSecuredPeerToPeer},
      {"Random", 9, test::kExpectedSecuredPeerToPeer},
      {"no location", -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case; as run 0, this script serves every start of openvpn.exe.
    script("openvpn.exe", kCompletes);
    dialogs_.boxes.clear();
    ASSERT_TRUE(connectAndTickAfter(c.location, "Initialization Sequence Completed"));
    EXPECT_EQ(form_->status.Caption(), "Connected");
    EXPECT_EQ(form_->shape1.BrushColor(), clGreen);
    // The tick that reports completion leaves the log empty.
    EXPECT_EQ(form_->log.Lines().Count(), 0u);
    if (c.message) {
      ASSERT_EQ(dialogs_.boxes.size(), 1u);
      EXPECT_EQ(dialogs_.boxes[0].text, c.message);
      EXPECT_EQ(dialogs_.boxes[0].caption, "Velmora");
      EXPECT_EQ(dialogs_.boxes[0].flags, MB_ICONINFORMATION);
    } else {
      EXPECT_TRUE(dialogs_.boxes.empty());
    }
    click();  // Disconnect
    EXPECT_EQ(form_->status.Caption(), "Not Connected");
  }
}

TEST_F(ScenarioTest, AuthenticationFailureTearsDownAndLeavesTheWatcherOn) {
  // The same failure runs over UDP and then TCP in one fixture, so each round must end fully for
  // the next Connect to start clean.
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "UDP");
    script("openvpn.exe", {"out AUTH: Received control message: AUTH_FAILED", "out SIGTERM[soft,auth-failure] received, process exiting"});
    dialogs_.boxes.clear();
    (tcp ? form_->tcp : form_->udp).setChecked(true);
    // Location 2 with the chosen protocol; the tick comes once AUTH_FAILED is logged.
    ASSERT_TRUE(connectAndTickAfter(2, "AUTH_FAILED"));
    EXPECT_EQ(form_->status.Caption(), "Not Connected");
    EXPECT_EQ(form_->shape1.BrushColor(), clRed);
    EXPECT_EQ(form_->btn_start.Caption(), "Connect");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, "Invalid Account or Connection Limits Reached");
    EXPECT_EQ(dialogs_.boxes[0].caption, "Error");
    EXPECT_EQ(dialogs_.boxes[0].flags, MB_ICONERROR);
    // Unlike a Disconnect, the failure leaves Timer1 running.
    EXPECT_TRUE(form_->Timer1.Enabled());
    expectSessionOver();
  }
}

TEST_F(ScenarioTest, AuthenticationFailurePhraseOutsideASessionStaysInTheLog) {
  // The phrase is placed in the log with no session active, and the tick neither reports it nor
  // clears it.
  form_->log.Lines().Add("AUTH: Received control message: AUTH_FAILED");
  tick();
  EXPECT_TRUE(dialogs_.boxes.empty());
  EXPECT_EQ(form_->log.Lines().Count(), 1u);
  EXPECT_EQ(form_->status.Caption(), "Idle");
}

TEST_F(ScenarioTest, MissingTunDeviceShowsTheBoxThenStartsTheInstallerAndKeepsProxiedProtocolsOff) {
  script("openvpn.exe", {"out ERROR: Cannot open TUN/TAP dev /dev/net/tun: No such file or directory (errno=2)"});
  // 99 only has to be overwritten by the callback; reading 0 afterwards shows the installer had
  // not been requested when the box was shown.
  std::size_t requestsWhileBoxOpen = 99;
  dialogs_.onShow = [&](const RecordedBox&) { requestsWhileBoxOpen = shell_.requests.size(); };
  ASSERT_TRUE(connectAndTickAfter(0, "Cannot open TUN/TAP dev"));
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text,
            " No Tap Driver Found!,\r\n Please install it first and after installing,\r\n PLEASE WAIT 3 MINUTES "
            "BEFORE,\r\n CONNECTING AGAIN");
  EXPECT_EQ(requestsWhileBoxOpen, 0u);
  ASSERT_EQ(shell_.requests.size(), 1u);
  // The installer request comes once, after the box, asking tapinstall.exe to install tap0901.
  EXPECT_EQ(shell_.requests[0], (ShellRequest{true, "open", "AppProfile\\driver\\tapinstall.exe",
                                              "install \"AppProfile\\driver\\tapinstall.exe\" tap0901", "", 10}));
  // The direct protocols stay usable, while the proxied ones (htcp, stcp) stay off until a later
  // Connect and Disconnect.
  EXPECT_TRUE(form_->udp.Enabled());
  EXPECT_TRUE(form_->tcp.Enabled());
  EXPECT_FALSE(form_->htcp.Enabled());
  EXPECT_FALSE(form_->stcp.Enabled());
  EXPECT_FALSE(form_->Timer1.Enabled());
  EXPECT_FALSE(form_->vpn_active);
  EXPECT_EQ(form_->status.Caption(), "Not Connected");
  // A Connect and Disconnect enables them again.
  dialogs_.onShow = nullptr;
  click();
  click();
  EXPECT_TRUE(form_->htcp.Enabled());
  EXPECT_TRUE(form_->stcp.Enabled());
}

TEST_F(ScenarioTest, RestartPhrasesFollowTheKillSwitch) {
  struct Case {
    const char* name;
    const char* phrase;
    bool killSwitch;
    const char* status;
    bool released;
    bool sessionEnds;
  };
  // Each case gives the phrase printed after completion, the kill switch setting, the expected
  // status, whether one release request goes to the shell, and whether the session ends. Only the
  // ping-restart and read-timeout phrases with the switch on end the session; a read failure stays
  // a restart even with the switch on.
  const Case cases[] = {
      {"reset, switch off", "Connection reset, restarting", false, "Reconnecting", false, false},
      {"ping restart, switch on", "[server] Inactivity timeout (--ping-restart), restarting", true,
       "No internet connection", true, true},
      {"read timeout, switch on", "TCP port read timeout expired", true, "No internet connection", true, true},
      {"read failure, switch on", "TCP port read failed on recv()", true, "Reconnecting", false, false},
      {"read failure, switch off", "TCP port read failed on recv()", false, "Reconnecting", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell_.requests.clear();
    // The pause separates completion from the restart phrase in the output; the single tick comes
    // after the phrase is logged.
    script("openvpn.exe", {"out Initialization Sequence Completed", "sleep 300", std::string("out ") + c.phrase});
    form_->killswitch.setSliderOn(c.killSwitch);
    // Location -1 chooses no server, so no location box comes with the completion.
    ASSERT_TRUE(connectAndTickAfter(-1, c.phrase));
    EXPECT_EQ(form_->status.Caption(), c.status);
    EXPECT_EQ(form_->shape1.BrushColor(), c.sessionEnds ? clRed : clYellow);
    EXPECT_EQ(shell_.requests.size(), c.released ? 1u : 0u);
    if (c.released) {
      EXPECT_EQ(shell_.requests[0], releaseCommand());
    }
    EXPECT_EQ(form_->vpn_active, !c.sessionEnds);
    EXPECT_EQ(form_->Timer1.Enabled(), !c.sessionEnds);
    if (c.sessionEnds) {
      EXPECT_EQ(enabledSessionControls(), kAllSessionControls);
      EXPECT_EQ(form_->btn_start.Caption(), "Connect");
      EXPECT_TRUE(waitFor([&] { return liveChildrenNamed("openvpn.exe") == 0; }));
    } else {
      // A surviving session is closed with the switch off, so that Disconnect sends no release
      // request and the next case starts with an empty request list.
      form_->killswitch.setSliderOn(false);
      click();
    }
  }
}

TEST_F(ScenarioTest, ReconnectingThenCompletedAgainShowsTheMessageOnceMore) {
  // The 1500 ms pause lets the first tick see only the restart, before completion is printed.
  script("openvpn.exe", {"out SIGUSR1[soft,connection-reset] received, process restarting", "sleep 1500",
                         "out Initialization Sequence Completed"});
  ASSERT_TRUE(connectAndTickAfter(1, "process restarting"));
  EXPECT_EQ(form_->status.Caption(), "Reconnecting");
  EXPECT_EQ(form_->shape1.BrushColor(), clYellow);
  ASSERT_TRUE(waitForLog("Initialization Sequence Completed"));
  // The second tick sees the later completion and shows the secured message a second time.
  tick();
  EXPECT_EQ(form_->status.Caption(), "Connected");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, test::kExpectedSecured);
}

TEST_F(ScenarioTest, RestartAndCompletionInOneTickIsARestart) {
  // Both phrases reach the log before the one tick; the restart wins, no box is shown, and the log
  // is still emptied.
  script("openvpn.exe", {"out Connection reset, restarting", "out Initialization Sequence Completed"});
  ASSERT_TRUE(connectAndTickAfter(0, "Initialization Sequence Completed"));
  EXPECT_EQ(form_->status.Caption(), "Reconnecting");
  EXPECT_TRUE(dialogs_.boxes.empty());
  EXPECT_EQ(form_->log.Lines().Count(), 0u);
}

TEST_F(ScenarioTest, ATickAndADeliveryRunWhileTheConnectedBoxIsOpen) {
  script("openvpn.exe", {"out Initialization Sequence Completed", "sleep 200", "out Connection reset, restarting"});
  std::string statusInsideBox;
  // Runs while the box is shown. It clears itself so later boxes do not re-enter, then waits for
  // the restart phrase and ticks from inside.
  dialogs_.onShow = [&](const RecordedBox&) {
    dialogs_.onShow = nullptr;
    ASSERT_TRUE(waitForLog("Connection reset, restarting"));
    tick();  // the watcher's next tick comes while the box stands open
    statusInsideBox = form_->status.Caption();
  };
  ASSERT_TRUE(connectAndTickAfter(0, "Initialization Sequence Completed"));
  // The nested tick set Reconnecting, and the outer handler left that status in place after the
  // box closed.
  EXPECT_EQ(statusInsideBox, "Reconnecting");
  EXPECT_EQ(form_->status.Caption(), "Reconnecting");
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(ScenarioTest, DisconnectEndsEverythingAndFollowsTheKillSwitch) {
  // Both rounds run in one fixture; only the kill switch round sends one request to the shell and
  // shows "No internet connection".
  for (bool killSwitch : {false, true}) {
    SCOPED_TRACE(killSwitch ? "switch on" : "switch off");
    shell_.requests.clear();
    script("openvpn.exe", {"out running"});
    form_->killswitch.setSliderOn(killSwitch);
    click();
    ASSERT_TRUE(waitForLog("running"));
    // Exactly one openvpn.exe runs before Disconnect, so the zero count in expectSessionOver shows
    // that this click ended it.
    ASSERT_EQ(liveChildrenNamed("openvpn.exe"), 1);
    click();
    EXPECT_EQ(form_->btn_start.Caption(), "Connect");
    EXPECT_EQ(form_->status.Caption(), killSwitch ? "No internet connection" : "Not Connected");
    EXPECT_EQ(form_->shape1.BrushColor(), clRed);
    EXPECT_EQ(shell_.requests.size(), killSwitch ? 1u : 0u);
    EXPECT_FALSE(form_->Timer1.Enabled());
    expectSessionOver();
  }
}

TEST_F(ScenarioTest, SecondConnectWithoutLocationKeepsThePreviousPorts) {
  script("openvpn.exe", {"out running"});
  // Connect over TCP at location 3 with txt_tcpportvpn4 set to 8443, then Disconnect.
  form_->tcp.setChecked(true);
  form_->host.setItemIndex(3);
  form_->txt_tcpportvpn4.setText("8443");
  click();
  click();
  // A Connect with no location keeps the server and port that the previous Connect picked.
  form_->host.setItemIndex(-1);
  click();
  EXPECT_EQ(form_->ipvpn, form_->txt_ipvpn3.Text());
  EXPECT_EQ(form_->tcpportvpn, "8443");
  // Host and port keep their order in the command line as "--remote HOST PORT".
  EXPECT_NE(form_->titty.CommandLine.find("--remote us-las.vpn.velmora.test 8443 --auth-user-pass"), std::string::npos);
}

TEST_F(ScenarioTest, KillSwitchClickDependsOnTheStateBeforeTheClick) {
  killswitchClick(*form_);  // was off: the notice only
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, test::kExpectedKillSwitchNotice);
  EXPECT_EQ(dialogs_.boxes[0].flags, MB_ICONINFORMATION);
  EXPECT_TRUE(shell_.requests.empty());
  EXPECT_EQ(form_->status.Caption(), "Idle");

  // With the slider on, the click sends the renew request and shows no further box.
  form_->killswitch.setSliderOn(true);
  killswitchClick(*form_);  // was on: renew
  ASSERT_EQ(shell_.requests.size(), 1u);
  EXPECT_EQ(shell_.requests[0], renewCommand());
  EXPECT_EQ(form_->status.Caption(), "Not Connected");
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(ScenarioTest, AMissingOpenVpnIsReportedAndTheStatusStaysConnecting) {
  // The relative path works because SetUp made the temporary directory current.
  std::filesystem::remove("AppProfile/openvpn.exe");
  click();
  // The box about the missing program may arrive after the click returns, so the test waits for
  // it.
  ASSERT_TRUE(waitFor([&] { return !dialogs_.boxes.empty(); }));
  EXPECT_EQ(dialogs_.boxes[0].text, form_->titty.CommandLine + " doesn't exist.");
  EXPECT_EQ(dialogs_.boxes[0].flags, MB_ICONSTOP);
  // The status set by the click stays Connecting; only the runner's status reports the failed
  // start.
  EXPECT_EQ(form_->status.Caption(), "Connecting");
  EXPECT_EQ(form_->titty.RunStatus(), RunStatus::kCreatingChildFailed);
}

}  // namespace
}  // namespace velmora::test
