/*
 * Tests the output watcher that Timer1 runs over the log while a session is active. Each test
 * writes driver output into the log with logLine and fires one tick. The expected reactions are:
 * an authentication failure ends the session with an error box; a missing adapter starts the
 * driver installer; restart phrases follow the kill switch; a read failure only shows
 * "Reconnecting"; completion shows "Connected" and the location's notice. Most reactions also
 * clear the log. When vpn_active is false, every phrase is ignored.
 */
#include <string>
#include <vector>

#include "SupervisionFixture.h"
#include "app/AddressCommands.h"

namespace velmora {
namespace {

using test::SupervisionTest;

// Running this release is what a restart phrase causes when the kill switch is on.
const ShellRequest kRelease{false, "", "cmd.exe", "/C ipconfig/release", "", SW_HIDE};

TEST_F(SupervisionTest, AuthenticationFailureEndsTheSessionAndLeavesTheWatcherOn) {
  for (const char* phrase : {"SIGTERM[soft,auth-failure] received, process exiting",
                             "AUTH: Received control message: AUTH_FAILED"}) {
    SCOPED_TRACE(phrase);
    // The previous iteration ended the session, so vpn_active and the recorded boxes are reset
    // before the next phrase.
    form.vpn_active = true;
    dialogs.boxes.clear();
    const auto generation = form.sessionGeneration;
    logLine(phrase);
    tick();
    ASSERT_EQ(dialogs.boxes.size(), 1U);
    EXPECT_EQ(dialogs.boxes[0].text, "Invalid Account or Connection Limits Reached");
    EXPECT_EQ(dialogs.boxes[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes[0].flags, MB_ICONERROR | MB_OK);
    EXPECT_EQ(form.status.Caption(), "Not Connected");
    EXPECT_EQ(form.shape1.BrushColor(), clRed);
    EXPECT_EQ(form.btn_start.Caption(), "Connect");
    EXPECT_FALSE(form.vpn_active);
    EXPECT_TRUE(form.log.Text().empty());
    // Ending the session raises sessionGeneration by exactly one.
    EXPECT_EQ(form.sessionGeneration, generation + 1);
    // The watcher timer stays on, and the login field and proxied protocol controls are enabled
    // again for the next attempt.
    EXPECT_TRUE(form.Timer1.Enabled());
    EXPECT_TRUE(form.txt_user.Enabled());
    EXPECT_TRUE(form.htcp.Enabled());
  }
}

// Both phrases would end the session if it were active. Here nothing reacts, the log keeps its
// text, and the status stays as the fixture set it.
TEST_F(SupervisionTest, PhrasesOfAnEndedSessionAreLeftAlone) {
  form.vpn_active = false;
  logLine("AUTH: Received control message: AUTH_FAILED");
  logLine("Cannot open TUN/TAP dev /dev/net/tun: No such file or directory (errno=2)");
  tick();
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(shell.requests.empty());
  EXPECT_EQ(form.status.Caption(), "Connecting");
  EXPECT_NE(form.log.Text().find("AUTH_FAILED"), std::string::npos);
}

TEST_F(SupervisionTest, MissingAdapterStartsTheInstallerAndKeepsTheProxiedProtocolsOff) {
  for (const char* phrase : {"There are no TAP-Windows adapters on this system.",
                             "ERROR: Cannot open TUN/TAP dev /dev/net/tun: No such file or directory (errno=2)"}) {
    SCOPED_TRACE(phrase);
    form.vpn_active = true;
    form.Timer1.setEnabled(true);
    // Each iteration restores the connected-state controls, because the previous missing-adapter
    // reaction changed them.
    form.setSessionControlsForConnect();
    dialogs.boxes.clear();
    shell.requests.clear();
    logLine(phrase);
    tick();
    ASSERT_EQ(dialogs.boxes.size(), 1U);
    EXPECT_EQ(dialogs.boxes[0].text,
              " No Tap Driver Found!,\r\n Please install it first and after installing,\r\n"
              " PLEASE WAIT 3 MINUTES BEFORE,\r\n CONNECTING AGAIN");
    EXPECT_EQ(dialogs.boxes[0].caption, "Error");
    // The installer is started with the "open" verb, the first field true, and its default show
    // mode.
    const ShellRequest installer{true, "open", "AppProfile\\driver\\tapinstall.exe",
                                 "install \"AppProfile\\driver\\tapinstall.exe\" tap0901", "", SW_SHOWDEFAULT};
    EXPECT_EQ(shell.requests, std::vector<ShellRequest>{installer});
    EXPECT_EQ(form.status.Caption(), "Not Connected");
    EXPECT_EQ(form.shape1.BrushColor(), clRed);
    EXPECT_FALSE(form.Timer1.Enabled());
    EXPECT_FALSE(form.vpn_active);
    // Unlike the authentication failure, this reaction stops the timer and leaves only the UDP
    // protocol enabled.
    EXPECT_TRUE(form.udp.Enabled());
    EXPECT_FALSE(form.htcp.Enabled());
    EXPECT_FALSE(form.stcp.Enabled());
  }
}

TEST_F(SupervisionTest, RestartPhrasesFollowTheKillSwitch) {
  struct Case {
    const char* name;
    bool killSwitch;
    const char* status;
    TColor lamp;
    bool stillActive;
  };
  // Each of the four phrases runs under both kill-switch states, which makes eight ticks. With the
  // switch off, the session continues as "Reconnecting". With it on, the addresses are released
  // and the session and timer stop.
  const Case cases[] = {{"kill switch off: reconnecting", false, "Reconnecting", clYellow, true},
                        {"kill switch on: the tunnel is given up", true, "No internet connection", clRed, false}};
  for (const char* phrase : {"Connection reset, restarting", "[server] Inactivity timeout (--ping-restart), restarting",
                             "SIGUSR1[soft,connection-reset] received, process restarting",
                             "TCP port read timeout expired"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(phrase) + " / " + c.name);
      form.vpn_active = true;
      form.Timer1.setEnabled(true);
      form.killswitch.setSliderOn(c.killSwitch);
      shell.requests.clear();
      logLine(phrase);
      tick();
      EXPECT_EQ(form.status.Caption(), c.status);
      EXPECT_EQ(form.shape1.BrushColor(), c.lamp);
      EXPECT_EQ(form.vpn_active, c.stillActive);
      EXPECT_EQ(form.Timer1.Enabled(), c.stillActive);
      EXPECT_TRUE(form.log.Text().empty());
      EXPECT_EQ(shell.requests, c.killSwitch ? std::vector<ShellRequest>{kRelease} : std::vector<ShellRequest>{});
    }
  }
}

// A read failure changes only the status and lamp. The session stays active.
TEST_F(SupervisionTest, ReadFailureShowsReconnecting) {
  logLine("TCP port read failed on recv(): Connection reset by peer (WSAECONNRESET) (code=10054)");
  tick();
  EXPECT_EQ(form.status.Caption(), "Reconnecting");
  EXPECT_EQ(form.shape1.BrushColor(), clYellow);
  EXPECT_TRUE(form.vpn_active);
}

// The box depends on the location's connected-notice group. Paris has the plain notice, Mumbai the
// peer-to-peer warning, and no location gets no box.
TEST_F(SupervisionTest, CompletionShowsConnectedAndTheLocationsMessage) {
  struct Case {
    const char* location;
    const char* box;  // null: none
  };
  const Case cases[] = {
      {"France - Paris", "Your connection is now Secured"},
      {"India - Mumbai",
       "Your connection is now Secured! however,\r\nTorreting and P2P is not allowed on this server \r\nWhen "
       "detected Client will auto exit and your\r\nconnection will be terminated,\r\nPLEASE BE DISCREET!"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    dialogs.boxes.clear();
    test::selectLocation(form, c.location);
    logLine("Initialization Sequence Completed");
    tick();
    EXPECT_EQ(form.status.Caption(), "Connected");
    EXPECT_EQ(form.shape1.BrushColor(), clGreen);
    EXPECT_TRUE(form.log.Text().empty());
    if (c.box == nullptr) {
      EXPECT_TRUE(dialogs.boxes.empty());
    } else {
      ASSERT_EQ(dialogs.boxes.size(), 1U);
      EXPECT_EQ(dialogs.boxes[0].text, c.box);
      EXPECT_EQ(dialogs.boxes[0].caption, "Velmora");
      EXPECT_EQ(dialogs.boxes[0].flags, MB_ICONINFORMATION | MB_OK);
    }
  }
}

}  // namespace
}  // namespace velmora
