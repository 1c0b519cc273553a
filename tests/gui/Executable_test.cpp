// The real program under the test's Xvfb: the single-instance guard with two processes, and a
// screenshot of the window.

#include <gtest/gtest.h>

#include <QImage>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/ProcessCensus.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;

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

TEST(Executable, ASecondStartBeepsSaysSoAndLeavesTheFirstAlone) {
  if (!haveDisplay()) GTEST_SKIP() << "needs an X display";
  test::TempDir runtime;
  const ChildOptions env{ChildOptions::Capture::kStderr,
                         {{"XDG_RUNTIME_DIR", runtime.path()},
                          {"VELMORA_AUTOCLOSE_BOXES", "1"},
                          {"VELMORA_SHOWN_STAMP", "1"}}};
  ChildProcess first(VELMORA_EXE, {}, env);
  ASSERT_TRUE(first.waitForOutput("SHOWN ", 15s)) << first.output();
  const std::string windowsBefore = mainWindowIds();
  ASSERT_EQ(std::count(windowsBefore.begin(), windowsBefore.end(), '\n'), 1) << windowsBefore;

  ChildProcess second(VELMORA_EXE, {}, env);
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
  ChildProcess third(VELMORA_EXE, {}, env);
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
                      ChildOptions{ChildOptions::Capture::kStderr,
                                   {{"XDG_RUNTIME_DIR", runtime.path()},
                                    {"QT_QPA_PLATFORM", "offscreen"},
                                    {"VELMORA_AUTOCLOSE_BOXES", "1"},
                                    {"VELMORA_SHOWN_STAMP", "1"}}});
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
                      ChildOptions{ChildOptions::Capture::kStderr,
                                   {{"XDG_RUNTIME_DIR", runtime.path()},
                                    {"VELMORA_AUTOCLOSE_BOXES", "1"},
                                    {"VELMORA_SCREENSHOT", shot},
                                    {"VELMORA_EXIT_AFTER_SCREENSHOT", "1"}}});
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
