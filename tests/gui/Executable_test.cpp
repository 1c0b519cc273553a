// The real program under the test's Xvfb: the single-instance guard with two processes, and a
// screenshot of the window.

#include <gtest/gtest.h>

#include <QImage>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/ProcessCensus.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;

// A program's options here: its standard error captured, these variables added to the environment.
ChildOptions stderrWith(std::map<std::string, std::string> extraEnv) {
  return ChildOptions{ChildOptions::Capture::kStderr, std::move(extraEnv)};
}

bool haveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

// Ids of the X windows whose title is the window caption.
std::string mainWindowIds() {
  std::string out;
  FILE* p = ::popen("xdotool search --name '^Velmora -  Version 1\\.0\\.20$' 2>/dev/null", "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  ::pclose(p);
  return out;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  ::pclose(p);
  return out;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The window's state as the window manager keeps it (ICCCM WM_STATE) and whether it is mapped.
struct WindowState {
  bool iconic = false;
  bool viewable = false;
};
WindowState windowState(const std::string& id) {
  const std::string state = run("xprop -id " + id + " WM_STATE");
  const std::string info = run("xwininfo -id " + id);
  return {state.find("Iconic") != std::string::npos, info.find("IsViewable") != std::string::npos};
}

// A real window manager (openbox), so that minimising iconifies; no tray of any kind.
class WithWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display";
    if (!std::filesystem::exists("/usr/bin/openbox")) GTEST_SKIP() << "needs openbox";
    wm = std::make_unique<ChildProcess>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"},
                                        stderrWith({}));
    ASSERT_TRUE(waitFor([] { return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
                        10s))
        << wm->output();
    env = {{"XDG_RUNTIME_DIR", runtime.path()},
           {"VELMORA_AUTOCLOSE_BOXES", "1"},
           {"VELMORA_SHOWN_STAMP", "1"},
           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.path() + "/bus"}};
  }
  void TearDown() override {
    client.reset();
    wm.reset();
  }

  // Starts the client and returns its window's id.
  std::string startClient() {
    client = std::make_unique<ChildProcess>(VELMORA_EXE, std::vector<std::string>{}, stderrWith(env));
    if (!client->waitForOutput("SHOWN ", 15s)) return {};
    std::string id;
    waitFor([&] { return !(id = mainWindowIds()).empty() && windowState(id.substr(0, id.find('\n'))).viewable; }, 10s);
    return id.substr(0, id.find('\n'));
  }
  // Clicks "Hide" (sButton1 at 219,358 53x25) the way a user does.
  void clickHide(const std::string& id) {
    // A moment for the window manager to finish placing a window it has just restored.
    std::this_thread::sleep_for(300ms);
    run("xdotool mousemove --window " + id + " 245 370 click 1");
  }

  test::TempDir runtime;
  std::map<std::string, std::string> env;
  std::unique_ptr<ChildProcess> wm;
  std::unique_ptr<ChildProcess> client;
};

TEST_F(WithWindowManager, WithoutATrayHideIconifiesAndTheWindowComesBack) {
  const std::string id = startClient();
  ASSERT_FALSE(id.empty()) << client->output();
  clickHide(id);
  EXPECT_TRUE(waitFor([&] { return windowState(id).iconic; }, 10s)) << "Hide left the window iconified";

  // Restored by the window manager (as from a task bar): the window is back, and Hide works again.
  run("xdotool windowactivate " + id);
  ASSERT_TRUE(waitFor([&] { auto s = windowState(id); return !s.iconic && s.viewable; }, 10s));
  clickHide(id);
  ASSERT_TRUE(waitFor([&] { return windowState(id).iconic; }, 10s)) << "a second Hide iconifies again";

  // A second start says so, and brings the first instance's window to the front.
  ChildProcess second(VELMORA_EXE, {}, stderrWith(env));
  EXPECT_EQ(second.exitCodeWithin(15s), 0) << second.output();
  EXPECT_NE(second.output().find("BOX Velmora|0x0|Velmora is already running.\n"), std::string::npos)
      << second.output();
  EXPECT_TRUE(waitFor([&] { auto s = windowState(id); return !s.iconic && s.viewable; }, 10s))
      << "the first window is back";
  EXPECT_EQ(run("xdotool getactivewindow"), id + "\n") << "and in front";
}

TEST_F(WithWindowManager, ATrayThatAppearsAfterTheStartGetsTheIconAndItsClickShowsTheWindow) {
  ChildProcess bus("/usr/bin/dbus-daemon",
                   {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + runtime.path() + "/bus"},
                   stderrWith({}));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(runtime.path() + "/bus"); }, 10s)) << bus.output();
  const std::string id = startClient();
  ASSERT_FALSE(id.empty()) << client->output();
  clickHide(id);
  ASSERT_TRUE(waitFor([&] { return windowState(id).iconic; }, 10s)) << "no tray yet: Hide iconifies";

  // The watcher registers the icon and clicks it; the click shows the window.
  ChildProcess watcher(SNI_WATCHER, {"30"}, stderrWith(env));
  EXPECT_TRUE(watcher.waitForOutput("ACTIVATED", 15s)) << watcher.output();
  EXPECT_TRUE(waitFor([&] { auto s = windowState(id); return !s.iconic && s.viewable; }, 10s))
      << "the click on the icon brought the window back";
  // With the tray there, Hide hides the window outright.
  clickHide(id);
  EXPECT_TRUE(waitFor([&] { auto s = windowState(id); return !s.iconic && !s.viewable; }, 10s));
}

TEST(Executable, ASecondStartBeepsSaysSoAndLeavesTheFirstAlone) {
  if (!haveDisplay()) GTEST_SKIP() << "needs an X display";
  test::TempDir runtime;
  const std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", runtime.path()},
                                               {"VELMORA_AUTOCLOSE_BOXES", "1"},
                                               {"VELMORA_SHOWN_STAMP", "1"}};
  ChildProcess first(VELMORA_EXE, {}, stderrWith(env));
  ASSERT_TRUE(first.waitForOutput("SHOWN ", 15s)) << first.output();
  const std::string windowsBefore = mainWindowIds();
  ASSERT_EQ(std::count(windowsBefore.begin(), windowsBefore.end(), '\n'), 1) << windowsBefore;

  ChildProcess second(VELMORA_EXE, {}, stderrWith(env));
  EXPECT_EQ(second.exitCodeWithin(15s), 0) << second.output();
  EXPECT_NE(second.output().find("BEEP 0x30\n"), std::string::npos) << second.output();
  EXPECT_NE(second.output().find("BOX Velmora|0x0|Velmora is already running.\n"), std::string::npos)
      << second.output();
  EXPECT_EQ(second.output().find("SHOWN"), std::string::npos) << "no second window";

  EXPECT_TRUE(first.running());
  EXPECT_EQ(mainWindowIds(), windowsBefore) << "the first instance keeps its one window";
  // A termination request closes the window the normal way: the program ends by itself.
  first.signal(SIGTERM);
  EXPECT_EQ(first.exitCodeWithin(15s), 0) << first.output();

  // With the first gone the lock is free again.
  ChildProcess third(VELMORA_EXE, {}, stderrWith(env));
  EXPECT_TRUE(third.waitForOutput("SHOWN ", 15s)) << third.output();
  EXPECT_EQ(third.output().find("already running"), std::string::npos);
}

TEST(Executable, AGuardThatCannotBeSetUpIsAnErrorNotARunningInstance) {
  // The user nobody has no home to keep a lock in, and the runtime directory given is root's.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the client as another user";
  test::TempDir dir;
  test::TempDir runtime;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  const std::string asNobody = dir.path() + "/as-nobody";
  {
    std::FILE* f = std::fopen(asNobody.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups %s\n", VELMORA_EXE);
    std::fclose(f);
  }
  std::filesystem::permissions(asNobody, std::filesystem::perms::owner_all);
  ChildProcess client(asNobody, {},
                      stderrWith({{"XDG_RUNTIME_DIR", runtime.path()},
                                  {"QT_QPA_PLATFORM", "offscreen"},
                                  {"VELMORA_AUTOCLOSE_BOXES", "1"},
                                  {"VELMORA_SHOWN_STAMP", "1"}}));
  EXPECT_EQ(client.exitCodeWithin(15s), 1) << client.output();
  EXPECT_NE(client.output().find("BOX Velmora|0x10|Velmora could not check whether it is already running ("),
            std::string::npos)
      << client.output();
  EXPECT_EQ(client.output().find("already running."), std::string::npos) << client.output();
  EXPECT_EQ(client.output().find("SHOWN"), std::string::npos) << "no window without the guard";
}

TEST(Executable, ScreenshotOfTheWindowThenANormalClose) {
  if (!haveDisplay()) GTEST_SKIP() << "needs an X display";
  test::TempDir runtime;
  std::filesystem::create_directories(VELMORA_SCREENSHOT_DIR);
  const std::string shot = std::string(VELMORA_SCREENSHOT_DIR) + "/velmora-test.png";
  std::filesystem::remove(shot);
  ChildProcess client(VELMORA_EXE, {},
                      stderrWith({{"XDG_RUNTIME_DIR", runtime.path()},
                                  {"VELMORA_AUTOCLOSE_BOXES", "1"},
                                  {"VELMORA_SCREENSHOT", shot},
                                  {"VELMORA_EXIT_AFTER_SCREENSHOT", "1"}}));
  ASSERT_EQ(client.exitCodeWithin(20s), 0) << client.output();
  EXPECT_NE(client.output().find("SCREENSHOT saved"), std::string::npos) << client.output();

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(shot)));
  EXPECT_EQ(image.size(), QSize(278, 387));
  // The lamp is blue once the window is created; the banner is drawn, not blank.
  EXPECT_EQ(image.pixelColor(84 + 7, 334 + 7), QColor(0, 0, 255));
  EXPECT_NE(image.pixelColor(3, 3), image.pixelColor(3, 70));
  // The status text is light on the dark window.
  bool lightText = false;
  for (int x = 102; x < 130 && !lightText; ++x)
    for (int y = 334; y < 349 && !lightText; ++y) lightText = image.pixelColor(x, y).lightness() > 180;
  EXPECT_TRUE(lightText);
}

}  // namespace
}  // namespace velmora
