/*
 * Tests the kill-switch slider's click handler on a supervised window. The fixture first puts the
 * session controls into their disconnected state so the slider takes clicks. The handler decides
 * from the slider's state before the click. Switching it on shows an explanation box. Switching it
 * off renews the addresses and marks the window as not connected.
 */
#include <vector>

#include "SupervisionFixture.h"

namespace velmora {
namespace {

using test::SupervisionTest;

// The slider is usable between sessions only.
class KillSwitchClickTest : public SupervisionTest {
 protected:
  KillSwitchClickTest() {
    form.setSessionControlsForDisconnect();
    // Clearing vpn_active undoes the active session that the SupervisionTest constructor sets up.
    form.vpn_active = false;
  }
};

TEST_F(KillSwitchClickTest, IsLockedDuringASession) {
  // Switching the controls to their connected state locks the slider, so a click neither moves it
  // nor shows a box.
  form.setSessionControlsForConnect();
  form.click(form.killswitch);
  EXPECT_FALSE(form.killswitch.SliderOn());
  EXPECT_TRUE(dialogs.boxes.empty());
}

// The handler sees the slider as it was before the click; the view flips it afterwards.
TEST_F(KillSwitchClickTest, KillSwitchOffExplainsItself) {
  form.killswitch.setSliderOn(false);
  form.click(form.killswitch);
  EXPECT_TRUE(form.killswitch.SliderOn());
  ASSERT_EQ(dialogs.boxes.size(), 1U);
  EXPECT_EQ(dialogs.boxes[0].text,
            "Kill Switch is now on!\r\nThere will be no autoreconnect if,\r\nyour connection dies.\r\n\r\n"
            "Once connected to the vpn,\r\nand your connection dies,\r\nto be able to turn it off and restore,\r\n"
            "your internet you must disconnect,\r\nthe vpn first or close the application.");
  EXPECT_EQ(dialogs.boxes[0].caption, "Velmora");
  EXPECT_EQ(dialogs.boxes[0].flags, MB_ICONINFORMATION | MB_OK);
  EXPECT_TRUE(shell.requests.empty());
  // Switching on leaves untouched the "Connecting" status that the fixture set.
  EXPECT_EQ(form.status.Caption(), "Connecting");
}

TEST_F(KillSwitchClickTest, KillSwitchOnRenewsTheAddresses) {
  form.killswitch.setSliderOn(true);
  form.click(form.killswitch);
  EXPECT_FALSE(form.killswitch.SliderOn());
  EXPECT_TRUE(dialogs.boxes.empty());
  // The renew runs hidden through cmd.exe, with the first field false and no verb, unlike the
  // driver installer's request.
  const ShellRequest renew{false, "", "cmd.exe", "/C ipconfig/renew", "", SW_HIDE};
  EXPECT_EQ(shell.requests, std::vector<ShellRequest>{renew});
  EXPECT_EQ(form.status.Caption(), "Not Connected");
  EXPECT_EQ(form.shape1.BrushColor(), clRed);
}

}  // namespace
}  // namespace velmora
