/*
 * Checks refuseToStart for each InstanceLock state. When the lock is acquired it returns no exit
 * code and does nothing; otherwise it returns the exit code with its beep and message box. The
 * activation callback and the dialogs are recorded in one event list, so the order in which they
 * happen is checked as well.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace velmora {
namespace {

TEST(Startup, RefusesASecondCopyOrAFailedCheckWithItsBoxAndExitCode) {
  struct Case {
    const char* name;
    InstanceLock lock;
    std::optional<int> exitCode;
    std::vector<std::string> events;  // activation, beeps and boxes in the order they happened
  };
  const Case cases[] = {
      {"acquired: starts, says nothing", {InstanceLockState::Acquired, "/run/user/1000/x.lock", ""}, std::nullopt, {}},
      {"held by another: that copy first, then the beep and the box",
       {InstanceLockState::HeldByAnother, "/run/user/1000/x.lock", ""},
       0,
       {"activate", "beep 48", "box Velmora is already running.|Velmora|0"}},
      {"failed: the error box names the place and the reason",
       {InstanceLockState::Failed, "/home/u/.cache/velmora", "Permission denied"},
       1,
       {"box Velmora could not check whether it is already running (/home/u/.cache/velmora: Permission denied).|"
        "Velmora|16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> events;
    // Beeps and boxes in one list with the activation, so their order shows.
    struct Recorder final : Dialogs {
      explicit Recorder(std::vector<std::string>& out) : out_(out) {}
      // Each box becomes one string of text, caption and flags; returning 1 answers every box the
      // same way.
      int messageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        out_.push_back("box " + text + "|" + caption + "|" + std::to_string(flags));
        return 1;
      }
      void beep(unsigned type) override { out_.push_back("beep " + std::to_string(type)); }
      std::vector<std::string>& out_;
    } dialogs(events);
    // The callback is expected to bring the running copy forward: before the beep and box when the
    // lock is held by another copy, and not at all when the check failed.
    EXPECT_EQ(refuseToStart(c.lock, dialogs, [&events] { events.emplace_back("activate"); }), c.exitCode);
    EXPECT_EQ(events, c.events);
  }
}

}  // namespace
}  // namespace velmora
