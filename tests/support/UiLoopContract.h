/*
 * A typed googletest suite that each UiLoop implementation instantiates with its own Driver, so
 * that all implementations are held to the same five tests named in the registration. The test
 * body's own thread counts as the UI thread. Worker threads hand work to the loop while that
 * thread calls pumpUntil to dispatch it. Each wait has a time limit, so a loop that never
 * dispatches fails the test instead of hanging it.
 */
#pragma once
// The contract every UiLoop keeps (platform/UiLoop.h), as one type-parameterised suite. Each
// loop's tests instantiate it with a driver: `Loop loop;` plus
// `bool pumpUntil(const std::function<bool()>&, std::chrono::milliseconds)`, which dispatches
// the loop on the calling (UI) thread until the condition holds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora {

template <typename Driver>
class UiLoopContract : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so each test gets a fresh Driver and loop.
  Driver driver;
};

TYPED_TEST_SUITE_P(UiLoopContract);

TYPED_TEST_P(UiLoopContract, InvokeAndWaitRunsOnTheUiThreadAndReturnsAfterIt) {
  auto& loop = this->driver.loop;
  const auto uiThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<int> result{-1};
  // The worker blocks inside invokeAndWait until the UI thread runs the function. result stays -1
  // until the call returns, then becomes 1 for true.
  std::thread worker([&] { result = loop.invokeAndWait([&] { ranOn = std::this_thread::get_id(); }) ? 1 : 0; });
  // Pumping is what lets the worker return. ranOn is a plain variable, but reading it after join
  // is ordered by the join.
  EXPECT_TRUE(this->driver.pumpUntil([&] { return result != -1; }, std::chrono::seconds(5)));
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ranOn, uiThread);

  bool ranInline = false;
  // Called from the UI thread itself, invokeAndWait must not wait for a dispatch that only this
  // thread could perform.
  EXPECT_TRUE(loop.invokeAndWait([&] { ranInline = true; }));
  EXPECT_TRUE(ranInline) << "on the UI thread the function runs at once";
}

TYPED_TEST_P(UiLoopContract, AnErrorOfTheHandedOverFunctionReachesTheWorker) {
  auto& loop = this->driver.loop;
  std::atomic<int> state{0};
  std::thread worker([&] {
    try {
      // state becomes 1 if the call returns normally and 2 if the exception crossed from the UI
      // thread to the worker.
      loop.invokeAndWait([] { throw std::runtime_error("boom"); });
      state = 1;
    } catch (const std::runtime_error&) {
      state = 2;
    }
  });
  EXPECT_TRUE(this->driver.pumpUntil([&] { return state != 0; }, std::chrono::seconds(5)));
  worker.join();
  EXPECT_EQ(state, 2);
}

TYPED_TEST_P(UiLoopContract, PostedFunctionsRunOnTheUiThreadInOrder) {
  auto& loop = this->driver.loop;
  const auto uiThread = std::this_thread::get_id();
  std::vector<int> order;
  bool allOnUiThread = true;
  // The worker posts all three functions and is joined before any pumping, so nothing runs early.
  // order and allOnUiThread are touched only by the dispatched functions.
  std::thread([&] {
    for (int i = 0; i < 3; ++i)
      loop.post([&, i] {
        order.push_back(i);
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
      });
  }).join();
  EXPECT_TRUE(this->driver.pumpUntil([&] { return order.size() == 3; }, std::chrono::seconds(5)));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(allOnUiThread);
}

TYPED_TEST_P(UiLoopContract, TimerTicksUntilStopped) {
  auto& loop = this->driver.loop;
  int ticks = 0;
  auto timer = loop.createTimer([&] { ++ticks; });
  EXPECT_FALSE(timer->active()) << "created stopped";
  timer->start(10);
  EXPECT_TRUE(timer->active());
  // With a 10 ms interval, three ticks are expected well within the limit.
  EXPECT_TRUE(this->driver.pumpUntil([&] { return ticks >= 3; }, std::chrono::seconds(5)));
  timer->stop();
  EXPECT_FALSE(timer->active());
  const int before = ticks;
  // The condition never holds, so this pumps for the full 60 ms, about six intervals, and any tick
  // after stop would show.
  this->driver.pumpUntil([] { return false; }, std::chrono::milliseconds(60));
  EXPECT_EQ(ticks, before);
}

TYPED_TEST_P(UiLoopContract, UiThreadAssertionPassesOnTheUiThreadAndAbortsElsewhere) {
  // The threadsafe style re-runs the test binary for the death test, which suits a process that
  // starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto& loop = this->driver.loop;
  loop.assertUiThread();  // returns on the UI thread
  const auto fromWorker = [&loop] { std::thread([&loop] { loop.assertUiThread(); }).join(); };
  EXPECT_DEATH(fromWorker(), "UiThreadAssertion.*called outside the user-interface thread");
}

// Every TYPED_TEST_P must be named here before a loop's tests can instantiate the suite.
REGISTER_TYPED_TEST_SUITE_P(UiLoopContract, InvokeAndWaitRunsOnTheUiThreadAndReturnsAfterIt,
                            AnErrorOfTheHandedOverFunctionReachesTheWorker, PostedFunctionsRunOnTheUiThreadInOrder,
                            TimerTicksUntilStopped, UiThreadAssertionPassesOnTheUiThreadAndAbortsElsewhere);

}  // namespace velmora
