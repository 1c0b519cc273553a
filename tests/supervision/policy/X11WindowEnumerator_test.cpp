/*
 * Tests the X11 window enumerator against real X servers. Helper processes create windows in many
 * forms: UTF-8 or Latin-1 titles, legacy or newer name properties, unmapped, framed, or by the
 * hundred. The tests check that each helper window is listed once with the expected text. They
 * also cover a listing stopped early by the callback, windows that vanish, and a display that is
 * unreachable or unset. A private Xvfb on a free display number is stopped and started again to
 * check that the enumerator drops its connection and reconnects.
 */
#include "platform/X11Windows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "OwnWindows.h"
#include "XWindow.h"
#include "support/ChildProcess.h"

namespace velmora {
namespace {

using test::ChildOptions;
using test::ChildProcess;
using test::listAll;
using test::XWindow;

// Keeps the last match and flags any class seen more than once, since the cases expect each class
// to be listed once.
std::optional<TopLevelWindow> findByClass(WindowEnumerator& e, const std::string& cls) {
  std::optional<TopLevelWindow> found;
  int matches = 0;
  e.enumerate([&](const TopLevelWindow& w) {
    if (w.className == cls) {
      found = w;
      ++matches;
    }
    return true;
  });
  EXPECT_LE(matches, 1) << cls << " listed more than once";
  return found;
}

TEST(X11WindowEnumerator, ReadsTitleAndClassOfEveryKindOfTopLevelWindow) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string cls;
    std::string text;
  };
  // The Latin-1 case gives é as one byte, 0xE9, and expects it back as UTF-8 (C3 A9).
  const Case cases[] = {
      {"utf-8 title", {"--title", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x80\x94 notes"}, "Plain", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x80\x94 notes"},
      {"_NET_WM_NAME before WM_NAME", {"--net-name", "modern", "--wm-name", "legacy"}, "Both", "modern"},
      {"Latin-1 WM_NAME as UTF-8", {"--wm-name", "caf\xe9"}, "Legacy", "caf\xc3\xa9"},
      {"no title", {}, "Untitled", ""},
      {"not mapped", {"--title", "hidden", "--unmapped"}, "Hidden", "hidden"},
      {"inside a frame", {"--title", "framed", "--framed"}, "Framed", "framed"},
  };
  X11WindowEnumerator enumerator;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // The class is appended last, after each case's own options.
    args.insert(args.end(), {"--class", c.cls});
    XWindow window(args);
    ASSERT_TRUE(window.ready());
    // The same enumerator is reused across all cases, so it must keep listing windows created
    // after its first call.
    const auto found = findByClass(enumerator, c.cls);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->text, c.text);
  }
  EXPECT_TRUE(enumerator.connected());
}

TEST(X11WindowEnumerator, ListsTheFrameAndItsClient) {
  X11WindowEnumerator enumerator;
  const std::size_t before = listAll(enumerator).size();
  XWindow window({"--title", "framed", "--class", "Framed", "--framed", "--count", "3"});
  ASSERT_TRUE(window.ready());
  // Three framed windows add six entries, since each frame and each client are listed.
  EXPECT_EQ(listAll(enumerator).size(), before + 6);
}

TEST(X11WindowEnumerator, ListsManyWindowsAndStopsWhenAsked) {
  X11WindowEnumerator enumerator;
  XWindow window({"--title", "many", "--class", "Many", "--count", "300"});
  ASSERT_TRUE(window.ready());
  int many = 0;
  for (const auto& w : listAll(enumerator))
    if (w.className == "Many" && w.text.starts_with("many #")) ++many;
  EXPECT_EQ(many, 300);

  int visited = 0;
  // The callback returns false on its fifth call, so the listing stops after five windows.
  enumerator.enumerate([&visited](const TopLevelWindow&) { return ++visited < 5; });
  EXPECT_EQ(visited, 5);
  // The replies left unread by the stop must not leak into the next listing.
  int again = 0;
  for (const auto& w : listAll(enumerator))
    if (w.className == "Many") ++again;
  EXPECT_EQ(again, 300);
}

TEST(X11WindowEnumerator, ClosedWindowsDisappear) {
  X11WindowEnumerator enumerator;
  {
    XWindow window({"--title", "short-lived", "--class", "Gone"});
    ASSERT_TRUE(window.ready());
    EXPECT_TRUE(findByClass(enumerator, "Gone").has_value());
  }
  // The helper was killed and reaped; the server drops its windows as soon as it sees the hang-up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every 5 ms for up to 5 s, because the server removes the windows only after it notices
  // the hang-up.
  while (findByClass(enumerator, "Gone") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(findByClass(enumerator, "Gone").has_value());
}

TEST(X11WindowEnumerator, NoDisplayFindsNothing) {
  {
    // Display :65000 is expected to have no server, so the enumerator lists nothing and stays
    // disconnected.
    X11WindowEnumerator unreachable(std::string(":65000"));
    EXPECT_TRUE(listAll(unreachable).empty());
    EXPECT_FALSE(unreachable.connected());
  }
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved != nullptr ? saved : "";
  // With DISPLAY unset, the default constructor has no display to reach; the old value is restored
  // afterwards.
  unsetenv("DISPLAY");
  {
    X11WindowEnumerator none;
    EXPECT_TRUE(listAll(none).empty());
    EXPECT_FALSE(none.connected());
  }
  if (saved != nullptr) setenv("DISPLAY", display.c_str(), 1);
}

// A display number nobody uses: no lock file and no socket. Xvfb is told the number rather than
// asked to pick one, because inside a PID namespace it cannot tell a live lock from a stale one.
std::optional<int> unusedDisplayNumber() {
  // The seed mixes the process id and the time, so test runs started together try different
  // numbers.
  std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Numbers are drawn from 20000 to 29999.
    const int n = 20000 + static_cast<int>(random() % 10000);
    struct stat st {};
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    // The number is free only if neither the lock file nor the socket exists.
    if (stat(lock.c_str(), &st) != 0 && stat(socket.c_str(), &st) != 0) return n;
  }
  return std::nullopt;
}

std::unique_ptr<ChildProcess> startXvfb(int number) {
  auto server = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb", std::vector<std::string>{":" + std::to_string(number), "-nolisten", "tcp", "-noreset", "-displayfd", "1"},
      ChildOptions{ChildOptions::Capture::kStdout, {}});
  // With -displayfd 1, Xvfb writes its display number to stdout once it is ready. The line is
  // awaited for up to 10 s, and a timeout gives null.
  if (!server->readLine(std::chrono::seconds(10))) return nullptr;
  return server;
}

void stopXvfb(std::unique_ptr<ChildProcess>& server) {
  kill(server->pid(), SIGTERM);  // a clean stop removes its lock file and socket
  server->waitForExit(std::chrono::seconds(10));
  server.reset();
}

TEST(X11WindowEnumerator, ReconnectsAfterTheServerWentAway) {
  const auto number = unusedDisplayNumber();
  ASSERT_TRUE(number.has_value());
  const std::string display = ":" + std::to_string(*number);
  auto server = startXvfb(*number);
  ASSERT_TRUE(server);

  // With a zero duration given, the listing right after the restart is expected to reach the new
  // server at once.
  X11WindowEnumerator enumerator(display, std::chrono::milliseconds(0));
  {
    XWindow window({"--display", display, "--title", "first", "--class", "First"});
    ASSERT_TRUE(window.ready());
    EXPECT_TRUE(findByClass(enumerator, "First").has_value());
  }
  stopXvfb(server);
  // A listing after the server stops finds nothing and marks the enumerator as disconnected.
  EXPECT_TRUE(listAll(enumerator).empty());
  EXPECT_FALSE(enumerator.connected());

  // Restarts on the same number, so the enumerator reaches the new server with its unchanged
  // display string.
  server = startXvfb(*number);
  ASSERT_TRUE(server);
  XWindow window({"--display", display, "--title", "second", "--class", "Second"});
  ASSERT_TRUE(window.ready());
  EXPECT_TRUE(findByClass(enumerator, "Second").has_value());
  stopXvfb(server);
}

}  // namespace
}  // namespace velmora
