#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support/UiLoopContract.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

struct EventLoopDriver {
  EventLoop loop;
  bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return loop.runUntil(pred, timeout);
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(EventLoop, UiLoopContract, EventLoopDriver);

TEST(EventLoop, InvokeAndWaitIsReleasedUnrunWhenTheLoopGoesAway) {
  auto loop = std::make_unique<EventLoop>();
  EventLoop* target = loop.get();
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::thread worker([&] { result = target->invokeAndWait([&] { ran = true; }) ? 1 : 0; });
  // Only once the hand-over is queued may the loop go: then the worker waits on it alone.
  for (auto end = std::chrono::steady_clock::now() + 5s; target->pendingTasks() == 0;) {
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::sleep_for(1ms);
  }
  loop.reset();  // drops the queued hand-over
  worker.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(result, 0);
}

TEST(EventLoop, TimerTicksDuringANestedLoopAndStopsWhenStopped) {
  EventLoop loop;
  int outer = 0;
  int inner = 0;
  auto innerTimer = loop.createTimer([&] { ++inner; });
  std::unique_ptr<LoopTimer> outerTimer;
  outerTimer = loop.createTimer([&] {
    if (++outer == 1) loop.runFor(120ms);  // like a modal box opened by a tick
  });
  innerTimer->start(10);
  outerTimer->start(10);
  loop.runUntil([&] { return outer >= 2; }, 2s);
  EXPECT_GE(inner, 5);
  EXPECT_GE(outer, 2);
  outerTimer->stop();
  int before = outer;
  loop.runFor(50ms);
  EXPECT_EQ(outer, before);
  EXPECT_FALSE(outerTimer->active());
}

}  // namespace
}  // namespace velmora
