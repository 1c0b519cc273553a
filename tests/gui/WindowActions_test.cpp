/*
 * Drives TForm1's button and tray handlers against a plain EventLoop and recording fakes. The
 * tests check what reaches the shell and how the form's visibility changes.
 */
#include "app/WindowActions.h"

#include <gtest/gtest.h>

#include "app/TForm1.h"
#include "platform/EventLoop.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"

namespace velmora {
namespace {

// Holds the fakes the form is built on; they are declared before form, so they exist when form is
// constructed from them.
struct Window {
  EventLoop ui;
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  test::FixedWindowList windows;
  test::RecordingTray tray;
  TForm1 form{FormServices{ui, dialogs, shell, windows, tray}};
};

// Check for updates sends exactly one Open request, for the update page, with no parameters or
// directory.
TEST(WindowActions, CheckForUpdatesOpensTheUpdatePageWithoutWaiting) {
  Window w;
  sButton2Click(w.form);
  ASSERT_EQ(w.shell.requests.size(), 1u);
  const ShellRequest& r = w.shell.requests[0];
  EXPECT_EQ(r.verb, "Open");
  EXPECT_EQ(r.file, "https://www.velmora.test/update");
  EXPECT_EQ(r.parameters, "");
  EXPECT_EQ(r.directory, "");
  EXPECT_EQ(r.showCmd, SW_SHOWNORMAL);
}

TEST(WindowActions, HideAndTrayClickOnlyToggleVisibility) {
  Window w;
  w.form.setStatus("Connecting", clYellow);
  sButton1Click(w.form);
  EXPECT_FALSE(w.form.Visible());
  // A second hide leaves the form hidden rather than showing it again; only the tray click shows
  // it.
  sButton1Click(w.form);
  EXPECT_FALSE(w.form.Visible());
  VrTrayIcon1Click(w.form);
  EXPECT_TRUE(w.form.Visible());
  EXPECT_EQ(w.form.status.Caption(), "Connecting");
  EXPECT_FALSE(w.form.closed());
  EXPECT_TRUE(w.shell.requests.empty());
}

}  // namespace
}  // namespace velmora
