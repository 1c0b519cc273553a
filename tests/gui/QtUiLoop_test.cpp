/*
 * Tests QtUiLoop, which runs posted functions, worker hand-overs and timers on the thread that
 * pumps Qt events. Beyond the shared UiLoop and InputWatch contract suites, the tests cover four
 * cases. Shutdown or destruction releases a worker blocked in invokeAndWait with false, and a
 * pause dispatches nothing. A timer can stop itself from its own tick, and a modal message box
 * keeps dispatching hand-overs and ticks while it is open.
 */
#include "gui/QtUiLoop.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "GuiTestUtil.h"
#include "support/InputWatchContract.h"
#include "support/UiLoopContract.h"
#include "gui/QtDialogs.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::pumpFor;
using test::pumpUntil;
using test::whenBoxOpen;

// Adapts QtUiLoop to the typed contract suites: the suites get the loop and a pumpUntil that pumps
// Qt's event loop.
struct QtUiLoopDriver {
  QtUiLoop loop;
  bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return test::pumpUntil(pred, timeout);
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(QtUiLoop, UiLoopContract, QtUiLoopDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(QtUiLoop, InputWatchContract, QtUiLoopDriver);

// The main thread never pumps here, so the worker's invokeAndWait stays queued until shutdown
// releases it with false, without running the function.
TEST(QtUiLoop, ShutdownReleasesAWaitingWorkerWithFalseAndRunsNothing) {
  QtUiLoop ui;
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::atomic<bool> calling{false};
  std::jthread worker([&] {
    calling = true;
    result = ui.invokeAndWait([&] { ran = true; }) ? 1 : 0;
  });
  while (!calling) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);  // the hand-over is queued, and nothing dispatches it
  EXPECT_EQ(result, -1);
  ui.shutdown();
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ran);

  // Once the loop is shut down, invokeAndWait returns false straight away; pumping afterwards
  // shows that nothing was queued to run later.
  std::jthread late([&] { result = ui.invokeAndWait([&] { ran = true; }) ? 1 : 0; });
  late.join();
  EXPECT_EQ(result, 0) << "after shutdown a hand-over is refused at once";
  pumpFor(20ms);
  EXPECT_FALSE(ran);
}

// Destroying the loop while the worker waits ends the wait with false, just as shutdown does.
TEST(QtUiLoop, DestroyingTheLoopReleasesAWaitingWorker) {
  auto ui = std::make_unique<QtUiLoop>();
  std::atomic<int> result{-1};
  std::atomic<bool> calling{false};
  std::jthread worker([&] {
    calling = true;
    result = ui->invokeAndWait([] {}) ? 1 : 0;
  });
  while (!calling) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);
  ui.reset();
  worker.join();
  EXPECT_EQ(result, 0);
}

TEST(QtUiLoop, PostedFunctionsRunInOrderAndAPauseHoldsThemBack) {
  QtUiLoop ui;
  std::vector<int> order;
  std::jthread worker([&] {
    ui.post([&] { order.push_back(1); });
    ui.post([&] { order.push_back(2); });
  });
  worker.join();
  // The functions were posted from a thread that has already ended. pause waits 30 ms without
  // running them, and only pumping delivers them, in the order they were posted.
  ui.pause(30ms);
  EXPECT_TRUE(order.empty()) << "a pause dispatches nothing";
  ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtUiLoop, TimerTicksUntilStoppedAndAStopInsideATickEndsIt) {
  QtUiLoop ui;
  int ticks = 0;
  // The pointer is declared before createTimer so the tick can refer to it and stop its own timer.
  std::unique_ptr<LoopTimer> timer;
  timer = ui.createTimer([&] {
    if (++ticks == 3) timer->stop();
  });
  EXPECT_FALSE(timer->active());
  timer->start(5);
  EXPECT_TRUE(timer->active());
  ASSERT_TRUE(pumpUntil([&] { return ticks >= 3; }));
  // Another 60 ms of pumping, many 5 ms periods, checks that the stop inside the third tick held.
  pumpFor(60ms);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer->active());
}

// A modal box opened on the UI thread keeps dispatching: a worker's hand-over and the ticks of
// a timer (also of the very timer whose tick opened the box) run before the box returns.
TEST(QtUiLoop, ModalBoxKeepsDispatchingHandOversAndTicks) {
  QtUiLoop ui;
  QtDialogs dialogs;
  std::atomic<bool> delivered{false};
  int ticks = 0;
  int ticksWhenBoxReturned = -1;
  bool deliveredWhenBoxReturned = false;
  bool boxOpen = false;

  std::unique_ptr<LoopTimer> timer = ui.createTimer([&] {
    ++ticks;
    // Only the first tick opens the box; the ticks that run while it is open just count.
    if (ticks != 1) return;
    // delivered records boxOpen at the moment the hand-over runs, so it is true only if the
    // hand-over ran while the box was open.
    std::jthread worker([&] { ui.invokeAndWait([&] { delivered = boxOpen; }); });
    // The box is accepted only after the hand-over has run and the timer has reached at least four
    // ticks inside it.
    whenBoxOpen([&](QMessageBox&) { return delivered && ticks >= 4; }, [](QMessageBox& box) { box.accept(); });
    boxOpen = true;
    dialogs.messageBox("open", "Velmora", MB_ICONINFORMATION);
    boxOpen = false;
    ticksWhenBoxReturned = ticks;
    deliveredWhenBoxReturned = delivered;
    // The worker is joined only after the box returns, because its invokeAndWait needs the UI
    // thread to dispatch it.
    worker.join();
  });
  timer->start(5);
  ASSERT_TRUE(pumpUntil([&] { return ticksWhenBoxReturned != -1; }, 10s));
  timer->stop();
  EXPECT_TRUE(deliveredWhenBoxReturned);
  EXPECT_GE(ticksWhenBoxReturned, 4) << "the timer that opened the box ticked again inside it";
}

}  // namespace
}  // namespace velmora
