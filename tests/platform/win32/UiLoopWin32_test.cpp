/*
 * Checks Win32UiLoop against the shared queued-loop contract and in cases of its own. Work handed
 * over from other threads runs on the thread that drives the loop, in posting order, and an
 * exception is carried back to the invokeAndWait caller. Timers can be stopped, restarted and
 * destroyed from their own tick, and quit ends run from another thread. A modal message box's own
 * loop keeps ticks and hand-overs flowing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/Win32UiLoop.h"
#include "support/QueuedUiLoopContract.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Runs the typed contract suite in QueuedUiLoopContract against Win32UiLoop.
INSTANTIATE_TYPED_TEST_SUITE_P(Win32UiLoop, QueuedUiLoopContract, Win32UiLoop);

TEST(Win32UiLoop, InvokeAndWaitRunsOnTheLoopThreadAndReturnsAfterIt) {
  Win32UiLoop loop;
  std::atomic<bool> returned{false};
  std::thread::id ranOn;
  int order = 0;
  std::thread worker([&] {
    EXPECT_FALSE(loop.isUiThread());
    EXPECT_TRUE(loop.invokeAndWait([&] {
      ranOn = std::this_thread::get_id();
      order = 1;
    }));
    EXPECT_EQ(order, 1) << "returned before the function ran";
    returned = true;
  });
  // The test thread drives the loop until the worker's call has returned, so the handed-over
  // function runs on this thread; 5 s bounds a hang.
  EXPECT_TRUE(loop.runUntil([&] { return returned.load(); }, 5s));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // The thread that ran runUntil counts as the UI thread.
  EXPECT_TRUE(loop.isUiThread());
}

TEST(Win32UiLoop, HandOversKeepTheirOrderAndAnErrorReachesTheWaiter) {
  Win32UiLoop loop;
  std::vector<int> seen;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Fifty posts and then a throwing invokeAndWait: the exception must reach the worker, and all
    // earlier posts must run in posting order.
    for (int i = 0; i < 50; ++i) loop.post([&seen, i] { seen.push_back(i); });
    EXPECT_THROW(loop.invokeAndWait([] { throw std::runtime_error("handler failed"); }), std::runtime_error);
    done = true;
  });
  EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 5s));
  worker.join();
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(Win32UiLoop, TimersTickStopAndRestart) {
  Win32UiLoop loop;
  int ticks = 0;
  auto timer = loop.createTimer([&] { ++ticks; });
  EXPECT_FALSE(timer->active());
  timer->start(10);
  EXPECT_TRUE(timer->active());
  EXPECT_TRUE(loop.runUntil([&] { return ticks >= 3; }, 5s));
  timer->stop();
  EXPECT_FALSE(timer->active());
  const int stoppedAt = ticks;
  loop.runFor(100ms);
  EXPECT_EQ(ticks, stoppedAt) << "a stopped timer ticked";
  timer->start(10);
  EXPECT_TRUE(loop.runUntil([&] { return ticks > stoppedAt; }, 5s));
}

TEST(Win32UiLoop, ATimerMayDestroyItselfInItsTick) {
  Win32UiLoop loop;
  std::unique_ptr<LoopTimer> timer;
  int ticks = 0;
  timer = loop.createTimer([&] {
    ++ticks;
    // The tick destroys the very timer that is running it; the loop must not tick it again
    // afterwards.
    timer.reset();
  });
  timer->start(5);
  EXPECT_TRUE(loop.runUntil([&] { return timer == nullptr; }, 5s));
  // The loop runs on after the timer is destroyed to show that no further tick arrives.
  loop.runFor(50ms);
  EXPECT_EQ(ticks, 1);
}

TEST(Win32UiLoop, QuitEndsRunFromAnotherThread) {
  Win32UiLoop loop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    loop.quit();
  });
  EXPECT_EQ(loop.run(), 0);
  stopper.join();
}

// The modal box's own message loop dispatches the loop's ticks and hand-overs: here a tick
// closes the box, and a worker's hand-over runs while the box is open.
TEST(Win32UiLoop, AModalMessageBoxKeepsTicksAndHandOversRunning) {
  Win32UiLoop loop;
  Win32Dialogs dialogs;
  std::atomic<bool> handedOver{false};
  std::atomic<bool> workerDone{false};
  bool boxSeen = false;
  auto closer = loop.createTimer([&] {
    // #32770 is the standard dialog class a message box uses; the title tells this box apart from
    // others.
    HWND box = FindWindowW(L"#32770", L"Velmora box test");
    if (box == nullptr) return;
    boxSeen = true;
    // The box is closed only after the worker's hand-over has run, which proves that hand-overs
    // run inside the modal loop.
    if (handedOver) PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  closer->start(20);
  std::thread worker;
  loop.post([&] {
    worker = std::thread([&] {
      std::this_thread::sleep_for(100ms);
      loop.invokeAndWait([&] { handedOver = true; });
      workerDone = true;
    });
  });
  // Runs the loop briefly so the posted function starts the worker before the modal box blocks
  // this thread.
  loop.runFor(20ms);  // the worker is started
  // MessageBoxW runs its own message loop; both the closing timer and the worker's invokeAndWait
  // rely on it dispatching the loop's messages.
  const int answer = MessageBoxW(nullptr, L"open", L"Velmora box test", MB_OK);
  worker.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(boxSeen);
  EXPECT_TRUE(handedOver.load());
  EXPECT_TRUE(workerDone.load());
}

}  // namespace
}  // namespace velmora
