// What a view's click does to the window model: a control's OnClick runs only while the control
// is enabled, an error escaping it lands in the error box, and a slider moves only afterwards.

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/FormHarness.h"

namespace velmora {
namespace {

TEST(FormClick, AButtonRunsItsHandlerOnlyWhileEnabled) {
  test::FormHarness t;
  int clicks = 0;
  t.form.btn_start.OnClick = [&] { ++clicks; };
  t.form.click(t.form.btn_start);
  t.form.btn_start.setEnabled(false);
  t.form.click(t.form.btn_start);
  EXPECT_EQ(clicks, 1);
  t.form.sButton2.OnClick = nullptr;
  t.form.click(t.form.sButton2);  // no handler: nothing happens, no box
  EXPECT_TRUE(t.dialogs.boxes.empty());
}

TEST(FormClick, TheSliderHandlerSeesTheOldStateAndTheSliderFlipsAfterwards) {
  test::FormHarness t;
  std::vector<bool> seen;
  t.form.killswitch.OnClick = [&] { seen.push_back(t.form.killswitch.SliderOn()); };
  t.form.click(t.form.killswitch);
  t.form.click(t.form.killswitch);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(t.form.killswitch.SliderOn());
}

TEST(FormClick, AnErrorInTheHandlerIsShownOnceAndTheSliderStays) {
  test::FormHarness t;
  t.form.killswitch.OnClick = [] { throw std::runtime_error("Unable to write to config.ini"); };
  t.form.click(t.form.killswitch);
  EXPECT_FALSE(t.form.killswitch.SliderOn());
  ASSERT_EQ(t.dialogs.boxes.size(), 1U);
  EXPECT_EQ(t.dialogs.boxes[0].text, "Unable to write to config.ini.");

  t.form.killswitch.setEnabled(false);
  t.form.killswitch.OnClick = [] { FAIL() << "a disabled slider runs nothing"; };
  t.form.click(t.form.killswitch);
  EXPECT_FALSE(t.form.killswitch.SliderOn());
}

}  // namespace
}  // namespace velmora
