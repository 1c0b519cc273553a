// The real Qt client as the bed's unprivileged user under a private Xvfb: a click on "Connect"
// reaches the bed's real OpenVPN service through velmora-helper and the lamp turns green; a
// second click disconnects and the tunnel is gone.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BedNet.h"
#include "WindowUnderXvfb.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WindowAsUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs only where notInBedReason returns an empty string; any other text is reported as the
    // reason for the skip.
    if (const std::string reason = notInBedReason(); !reason.empty()) GTEST_SKIP() << reason;
    if (std::string(VELMORA_EXE).empty()) GTEST_SKIP() << "the Qt client is not built (VELMORA_GUI=OFF)";
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
      if (commandOutput(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is not installed";
    // mkdtemp rewrites the XXXXXX in place, so the array must be writable, and afterwards it holds
    // the created directory's path.
    char pattern[] = "/tmp/velmora-e2e-window-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    app_ = dir_ + "/app";
    fs::create_directories(app_);
    fs::copy_file(VELMORA_EXE, app_ + "/velmora");
    // The bed's AppProfile beside the test executable (our current directory), links kept.
    ASSERT_EQ(std::system(("cp -a AppProfile '" + app_ + "/'").c_str()), 0);
    // Two CRLF lines; the first matches Username=demo in config.ini.
    std::ofstream(app_ + "/AppProfile/account.dat", std::ios::binary) << "demo\r\nvelmora\r\n";
    std::ofstream(app_ + "/config.ini", std::ios::binary)
        << "[Configurations]\r\nUsername=demo\r\nServer Location=0\r\nProtocol1=1\r\nProtocol2=0\r\n";
    fs::create_directories(dir_ + "/run");
    // Replacing the permissions with owner_all leaves the directory at mode 0700, which Qt expects
    // of XDG_RUNTIME_DIR.
    fs::permissions(dir_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
    // startXvfb stores the server in xvfb_, so TearDown stops it even when a later step fails.
    display_ = startXvfb(dir_ + "/xvfb.log", xvfb_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << fileText(dir_ + "/xvfb.log");
  }
  void TearDown() override {
    // The client goes before the X server it draws on, and the directory is removed only after
    // both have been stopped.
    client_.reset();
    xvfb_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string x(const std::string& command) { return commandOutput("DISPLAY=" + display_ + " " + command); }

  // Each call grabs the window again and overwrites the same shot.png before checking its pixels.
  bool lampIs(int r, int g, int b) {
    const std::string shot = dir_ + "/shot.png";
    x("import -window " + window_ + " " + shot);
    return test::lampIs(shot, r, g, b);
  }

  // Uses a deadline rather than a count because a screen grab's duration varies, and returns at
  // the first matching shot.
  bool waitForLamp(int r, int g, int b, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (lampIs(r, g, b)) return true;
      std::this_thread::sleep_for(250ms);
    }
    return false;
  }

  // --window makes the coordinates relative to the window, so the click lands on the button
  // wherever the window sits.
  void clickConnectButton() {
    x("xdotool mousemove --window " + window_ + " " + std::to_string(kConnectX) + " " + std::to_string(kConnectY) +
      " click 1");
  }

  std::string dir_, app_, display_, window_;
  std::unique_ptr<Child> xvfb_, client_;
};

TEST_F(WindowAsUserTest, ConnectThroughTheHelperTurnsTheLampGreenAndDisconnectEndsTheTunnel) {
  // Snapshots taken before connecting; after Disconnect both must match again exactly.
  const std::string resolvBefore = fileText("/etc/resolv.conf");
  const std::string routesBefore = routes();
  const std::string log = dir_ + "/velmora.log";
  // The client reads config.ini from its working directory: its app directory.
  client_ = std::make_unique<Child>(
      std::vector<std::string>{app_ + "/velmora"},
      std::vector<std::string>{"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + dir_ + "/run",
                               "VELMORA_AUTOCLOSE_BOXES=1"},
      app_, log);
  ASSERT_GT(client_->pid(), 0);
  // --sync waits until a match appears, timeout caps that at 15 s, and the anchored ^$ pattern
  // requires the whole caption; ids come one per line.
  const std::string found = x("timeout 15 xdotool search --sync --onlyvisible --name '^" + std::string(kCaption) + "$'");
  ASSERT_FALSE(found.empty()) << "no window: " << fileText(log);
  window_ = found.substr(0, found.find('\n'));
  // The blue lamp is checked first so the test knows the window has been painted before it clicks.
  ASSERT_TRUE(waitForLamp(0, 0, 255, 30s)) << "the window was not painted with its blue lamp";

  clickConnectButton();
  ASSERT_TRUE(waitForLamp(0, 128, 0, 60s)) << "the lamp did not turn green; client log:\n" << fileText(log);
  // The client runs with the test's own uid, while the helper's OpenVPN is expected as a single
  // root (uid 0) process.
  EXPECT_EQ(uidOf(client_->pid()), static_cast<int>(::getuid()));
  EXPECT_EQ(uidsOf(helperOpenVpnPids()), std::vector<int>{0});
  EXPECT_EQ(uidsOf(livePidsNamed("openvpn.exe")), std::vector<int>{static_cast<int>(::getuid())});
  EXPECT_TRUE(getThroughTunnel().ok);
  // While connected, kTunnelOnlyName must resolve to kWebAddress.
  EXPECT_EQ(resolve(kTunnelOnlyName), kWebAddress);

  clickConnectButton();  // Disconnect
  EXPECT_TRUE(waitForLamp(255, 0, 0, 10s)) << "the lamp did not turn red";
  bool gone = false;
  // Polls every 50 ms for up to 3 s until there is no helper OpenVPN, no openvpn.exe and no tun
  // device, and the routes and resolv.conf equal their snapshots.
  for (auto end = std::chrono::steady_clock::now() + 3s; !gone && std::chrono::steady_clock::now() < end;) {
    gone = helperOpenVpnPids().empty() && livePidsNamed("openvpn.exe").empty() && tunDevices().empty() &&
           routes() == routesBefore && fileText("/etc/resolv.conf") == resolvBefore;
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << "the tunnel outlived Disconnect by 3 s";
}

}  // namespace
}  // namespace velmora::test
