// Connect run as root on Linux: programs other users can change are never started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "ScenarioFixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ScenarioTest, AsRootConnectRefusesProgramsThatAnotherUserCanChange) {
  // Skipped unless the effective user is root, since only then can the test chown the file and
  // does the client refuse.
  if (::geteuid() != 0) GTEST_SKIP() << "the refusal concerns a client run as root";
  script("openvpn.exe", {"out starting"});
  const std::string program = dir_->path() + "/AppProfile/openvpn.exe";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::function<void()> undo;
    std::string atFault;
  };
  // Each case plants one fault and then undoes it, so later cases and the final connect see only
  // their own state. The two faults are user 65534 owning the program and a working directory
  // writable by everyone.
  const Case cases[] = {
      {"OpenVPN's program belongs to another user",
       [&] { ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0); },
       [&] { ASSERT_EQ(::chown(program.c_str(), 0, 0), 0); }, program + ": it belongs to another user"},
      {"the working directory is open to all",
       [&] { std::filesystem::permissions(dir_->path(), std::filesystem::perms::all); },
       [&] { std::filesystem::permissions(dir_->path(), std::filesystem::perms::owner_all); },
       dir_->path() + ": other users may change it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.boxes.clear();
    c.plant();
    click();
    // Exactly one box per click shows that the refusal comes before anything else is reported.
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, "Velmora runs as root and will not start OpenVPN from " + dir_->path() +
                                          ", which other users can change (" + c.atFault +
                                          "). Start Velmora from a directory that only root can change.");
    EXPECT_EQ(dialogs_.boxes[0].flags, MB_ICONSTOP | MB_OK);
    EXPECT_FALSE(form_->vpn_active);
    EXPECT_EQ(form_->btn_start.Caption(), "Connect");
    EXPECT_EQ(form_->status.Caption(), "Idle");
    EXPECT_EQ(enabledSessionControls(), kAllSessionControls);
    // The loop runs for a while so that a started program would have time to record its arguments;
    // none may appear.
    loop_.runFor(100ms);
    EXPECT_TRUE(runsOf("openvpn.exe").empty());
    c.undo();
  }
  // Once the directory is root's alone again, the same click connects.
  form_->host.setItemIndex(0);
  click();
  // vpn_active is set during the click itself, while the program's output reaches the log later
  // through the loop.
  EXPECT_TRUE(form_->vpn_active);
  EXPECT_TRUE(waitForLog("starting"));
}

}  // namespace
}  // namespace velmora::test
