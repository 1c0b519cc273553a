// The runner on POSIX: descriptors running out, and the child's session ended with it.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "RunnerFixture.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;
using Runner = RunnerFixture;

TEST_F(Runner, PipesThatCannotBeMadeEndWithStatusThreeAndAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's runtime opens pipes of its own while it checks the error's type.
  GTEST_SKIP() << "needs descriptors the sanitizer runtime would take";
#endif
  TDosCommand runner(loop, dialogs);
  std::vector<std::uint32_t> terminated;
  runner.OnTerminated = [&](TDosCommand&, std::uint32_t code) { terminated.push_back(code); };
  runner.CommandLine = helperCommand({"x:0"});
  // Room for exactly one more descriptor: the worker's wake-up takes it, the pipes find none.
  int lowestFree = 0;
  while (::fcntl(lowestFree, F_GETFD) != -1) ++lowestFree;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  runner.Execute();
  bool ended = waitForEnd(runner);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(ended);
  loop.runFor(50ms);
  EXPECT_EQ(runner.RunStatus(), RunStatus::kCreatingPipesFailed);
  EXPECT_EQ(runner.ResultCode(), static_cast<std::uint32_t>(EMFILE));
  EXPECT_EQ(terminated, std::vector<std::uint32_t>{259});
  ASSERT_EQ(dialogs.boxes.size(), 1U);
  EXPECT_EQ(dialogs.boxes[0].text, "The pipes for " + runner.CommandLine + " could not be created.");
  EXPECT_EQ(dialogs.boxes[0].flags, MB_ICONSTOP | MB_OK);
}


TEST_F(Runner, StopEndsTheGrandchildrenOfTheChildsSession) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  ASSERT_TRUE(startAndAwaitFirstDelivery(runner, got, {"g:20000", "s:30000"}));
  int grandchild = pidFromLine(got.front().text, "grandchild ");
  ASSERT_GT(grandchild, 0);
  runner.Stop();
  ASSERT_TRUE(waitForEnd(runner));
  auto end = Clock::now() + 5s;
  while (processAlive(grandchild) && Clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(processAlive(grandchild));
}


}  // namespace
}  // namespace velmora::test
