/*
 * Runs EventLoop through the shared UI loop contract suites and adds one check of timers in a
 * nested loop. EventLoopDriver adapts the loop to the pumpUntil call the contracts use; the queued
 * contract takes EventLoop directly, and the input watch contract is built only off Windows.
 */
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#ifndef _WIN32
#include "support/InputWatchContract.h"
#endif
#include "support/QueuedUiLoopContract.h"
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
INSTANTIATE_TYPED_TEST_SUITE_P(EventLoop, QueuedUiLoopContract, EventLoop);
#ifndef _WIN32
INSTANTIATE_TYPED_TEST_SUITE_P(EventLoop, InputWatchContract, EventLoopDriver);
#endif

// The outer timer's first tick runs a 120 ms nested loop, in which the 10 ms inner timer must tick
// at least 5 times; after stop() the outer timer never fires again.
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
