// The real window under Xvfb: a click on "Connect" with xdotool, OpenVPN's stand-in completing,
// the green lamp on the screen, then the window closed the way a window manager closes it.

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "WindowUnderXvfb.h"
#include "support/ProcessCensus.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace velmora::test {
namespace {

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Live processes whose program file lies in the directory.
int liveProgramsUnder(const std::string& dir) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::error_code e2;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", e2);
    if (e2 || exe.string().rfind(dir, 0) != 0) continue;
    const std::string stat = fileText((entry.path() / "stat").string());
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z') ++n;
  }
  return n;
}

// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool sendDeleteWindow(const std::string& display, xcb_window_t window) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom("WM_PROTOCOLS");
  ev.data.data32[0] = atom("WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  const bool ok = xcb_flush(c) > 0;
  xcb_disconnect(c);
  return ok;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VELMORA_EXE).empty()) GTEST_SKIP() << "the Qt client is not built (VELMORA_GUI=OFF)";
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
      if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup-debian.sh)";
    // The app directory: the client and its AppProfile, nothing else.
    app_ = tmp_.path() + "/app";
    fs::create_directories(app_);
    fs::copy_file(VELMORA_EXE, app_ + "/velmora");
    fs::create_directories(app_ + "/AppProfile");
    fs::copy_file(STAND_IN_OPENVPN, app_ + "/AppProfile/openvpn.exe");
    std::ofstream(app_ + "/AppProfile/account.dat") << "demo\r\nvelmora\r\n";
    runtime_ = tmp_.path() + "/run";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);

    display_ = startXvfb(tmp_.path() + "/xvfb.log", xvfb_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << fileText(tmp_.path() + "/xvfb.log");
  }

  std::string x(const std::string& command) { return commandOutput("DISPLAY=" + display_ + " " + command); }

  TempDir tmp_;
  std::string app_;
  std::string runtime_;
  std::string display_;
  std::unique_ptr<Child> xvfb_;
};

TEST_F(WindowTest, ConnectClickTurnsTheLampGreenAndClosingLeavesNothingRunning) {
  const std::string log = tmp_.path() + "/velmora.log";
  Child client({app_ + "/velmora"},
               {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime_, "VELMORA_AUTOCLOSE_BOXES=1"},
               app_, log);
  ASSERT_GT(client.pid(), 0);

  std::string found = x("timeout 15 xdotool search --sync --onlyvisible --name '^" + std::string(kCaption) + "$'");
  ASSERT_FALSE(found.empty()) << "no window named \"" << kCaption << "\": " << fileText(log);
  const unsigned long window = std::stoul(found.substr(0, found.find('\n')));
  const std::string id = std::to_string(window);
  const std::string shot = tmp_.path() + "/shot.png";
  // The lamp is painted once the window is up; before the click it is not green.
  bool painted = false;
  // Deadlines rather than counts: screenshots are slow on a loaded machine.
  for (auto end = std::chrono::steady_clock::now() + 30s; !painted && std::chrono::steady_clock::now() < end;) {
    x("import -window " + id + " " + shot);
    painted = fs::exists(shot) && !lampIs(shot, 0, 0, 0) && !lampIs(shot, 255, 255, 255);
    if (!painted) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(painted) << "the window was not painted";
  EXPECT_FALSE(lampIs(shot, 0, 128, 0)) << "green before Connect";
  EXPECT_EQ(liveProgramsUnder(app_ + "/AppProfile"), 0);

  x("xdotool mousemove --window " + id + " " + std::to_string(kConnectX) + " " + std::to_string(kConnectY) + " click 1");
  bool green = false;
  for (auto end = std::chrono::steady_clock::now() + 40s; !green && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(250ms);
    x("import -window " + id + " " + shot);
    green = lampIs(shot, 0, 128, 0);
  }
  const std::string keep = std::string(VELMORA_SCREENSHOT_DIR) + "/connected.png";
  fs::create_directories(VELMORA_SCREENSHOT_DIR);
  fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(green) << "the lamp did not turn green (screenshot " << keep << "); client log:\n" << fileText(log);
  EXPECT_EQ(liveProgramsUnder(app_ + "/AppProfile"), 1) << "the stand-in OpenVPN should be running";

  // Under Xvfb without a window manager a close request that comes right after a screen grab is
  // not acted on: the grab is given time to settle first, the close is asked for again if need be,
  // and how often is reported.
  std::this_thread::sleep_for(2s);
  int requests = 0;
  bool ended = false;
  while (!ended && requests < 3) {
    ASSERT_TRUE(sendDeleteWindow(display_, static_cast<xcb_window_t>(window)));
    ++requests;
    ended = client.waitExit(10s);
  }
  ASSERT_TRUE(ended) << "the client did not end after " << requests << " close requests (state: "
                     << fileText("/proc/" + std::to_string(client.pid()) + "/stat") << "):\n" << fileText(log);
  if (requests > 1) std::cerr << "note: the client ended on close request " << requests << "\n";
  EXPECT_TRUE(WIFEXITED(client.status()) && WEXITSTATUS(client.status()) == 0) << "wait status " << client.status();
  bool gone = false;
  for (auto end = std::chrono::steady_clock::now() + 15s;
       !(gone = liveProgramsUnder(app_ + "/AppProfile") == 0) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(gone) << "openvpn.exe is left running";
}

}  // namespace
}  // namespace velmora::test
