/*
 * Checks two window handlers. The update button must ask the shell once to open the update page,
 * shown normally, with no parameters or directory. Hide and tray click must change only the form's
 * visibility, leaving the status, the close state and the shell requests as they were.
 */
#include "app/WindowActions.h"

#include <gtest/gtest.h>

#include "support/FormHarness.h"

namespace velmora {
namespace {

using Window = test::FormHarness;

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
  // A second press keeps the form hidden, so the button only ever hides; only the tray click shows
  // it again.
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
