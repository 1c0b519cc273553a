// The usage policy monitor on Qt's loop against the test's X server: once it rests, a peer-to-peer
// window that another program opens still closes the client.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "GuiTestUtil.h"
#include "app/PolicyLists.h"
#include "app/TForm1.h"
#include "gui/QtUiLoop.h"
#include "platform/X11Windows.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"
#include "support/ChildProcess.h"
#include "support/FormHarness.h"
#include "supervision/PolicyMonitor.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Uses the real X11 window enumerator with recording dialogs, shell and tray, so only the window
// list comes from the display; without DISPLAY the test is skipped.
TEST(QtPolicyMonitor, ARestingMonitorWakesForAPeerToPeerWindowAndClosesTheClient) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";
  QtUiLoop ui;
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  test::RecordingTray tray;
  X11WindowEnumerator windows;
  TForm1 form{FormServices{ui, dialogs, shell, windows, tray}};
  setUpPolicyLists(form);
  int closes = 0;
  // Counts closes so the test can tell a single close from repeated ones.
  form.onClosed = [&closes] { ++closes; };
  test::selectLocation(form, "Germany - Nuremberg");
  form.Timer3.OnTimer = [&form] { Timer3Timer(form); };

  // The monitor first reaches rest and stays open for another 100 ms, so the later close can only
  // be caused by the new window.
  ASSERT_TRUE(test::pumpUntil([&] { return form.Timer3.resting(); }, 5s)) << "nothing new to find: at rest";
  test::pumpFor(100ms);
  ASSERT_FALSE(form.closed());

  // A child process opens a window with this title and class, and prints ready once the window
  // exists.
  test::ChildProcess torrent(VEL_X_WINDOW, {"--title", "uTorrent 3.6", "--class", "Transfer"},
                             test::ChildOptions{test::ChildOptions::Capture::kStdout, {}});
  ASSERT_TRUE(torrent.waitForLine("ready", 10s));
  EXPECT_TRUE(test::pumpUntil([&] { return form.closed(); }, 5s));
  EXPECT_EQ(closes, 1);
  // The client closes without showing any message box.
  EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
}  // namespace velmora
