// The window's tray icon as the window creates it, against the recorded notification area.

#include <gtest/gtest.h>

#include "support/FormHarness.h"
#include "supervision/FormEvents.h"
#include "tray/TrayMessages.h"

namespace velmora {
namespace {

// Each test builds its own form against the recorded tray services, so tray.calls starts with
// exactly the calls the window's creation made.
class FormTrayTest : public ::testing::Test, protected test::TestServices {
 protected:
  std::unique_ptr<TForm1> form = makeForm();
};

TEST_F(FormTrayTest, TheWindowPutsItsIconWithTheHintIntoTheArea) {
  // Creating the window makes three calls: an add and a modify with no tip, then a modify that
  // sets the hint. All three use the same icon path.
  ASSERT_EQ(tray.calls.size(), 3U);
  EXPECT_EQ(tray.calls[0].op, TrayOp::Add);
  EXPECT_EQ(tray.calls[0].data.tip, "");
  EXPECT_EQ(tray.calls[1].op, TrayOp::Modify);
  EXPECT_EQ(tray.calls[1].data.tip, "");
  EXPECT_EQ(tray.calls[2].op, TrayOp::Modify);
  EXPECT_EQ(tray.calls[2].data.tip, "Velmora");
  for (const auto& c : tray.calls) EXPECT_EQ(c.data.iconPath, "velmora");
  EXPECT_TRUE(form->VrTrayIcon1.Visible());
  EXPECT_TRUE(form->VrTrayIcon1.ShowHint());
  EXPECT_EQ(form->VrTrayIcon1.Hint(), "Velmora");
}

// The icon shows the window on the left button's release, not on its press. Right and middle
// buttons are not handled at all.
TEST_F(FormTrayTest, AClickOrDoubleClickOnTheIconShowsTheHiddenWindow) {
  wireFormEvents(*form);  // the program's own wiring, no loop runs here to tick the timers
  form->setVisible(false);
  tray.sendMouse(WM_LBUTTONDOWN);
  EXPECT_FALSE(form->Visible());
  tray.sendMouse(WM_LBUTTONUP);
  EXPECT_TRUE(form->Visible());

  form->setVisible(false);
  tray.sendMouse(WM_RBUTTONDOWN);
  tray.sendMouse(WM_RBUTTONUP);
  tray.sendMouse(WM_MBUTTONDOWN);
  tray.sendMouse(WM_MBUTTONUP);
  EXPECT_FALSE(form->Visible()) << "right and middle clicks do nothing";
}

TEST_F(FormTrayTest, TheIconLeavesTheAreaWithTheWindow) {
  // Clearing the recorded calls leaves only what destroying the form sends, which is expected to
  // be a single delete.
  tray.calls.clear();
  form.reset();
  ASSERT_EQ(tray.calls.size(), 1U);
  EXPECT_EQ(tray.calls[0].op, TrayOp::Delete);
}

}  // namespace
}  // namespace velmora
