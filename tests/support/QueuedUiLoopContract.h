#pragma once
// What every loop built on QueuedUiLoop (platform/QueuedUiLoop.h) keeps beyond the UiLoop
// contract, as one type-parameterised suite. Each such loop's tests instantiate it with the loop
// type, which must be default-constructible on the calling (UI) thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/UiLoop.h"

namespace velmora {

template <typename Loop>
class QueuedUiLoopContract : public ::testing::Test {};

TYPED_TEST_SUITE_P(QueuedUiLoopContract);

TYPED_TEST_P(QueuedUiLoopContract, InvokeAndWaitIsReleasedUnrunWhenTheLoopGoesAway) {
  using namespace std::chrono_literals;
  auto loop = std::make_unique<TypeParam>();
  TypeParam* target = loop.get();
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::thread worker([&] { result = target->invokeAndWait([&] { ran = true; }) ? 1 : 0; });
  // Only once the hand-over is queued may the loop go: then the worker waits on it alone.
  for (auto end = std::chrono::steady_clock::now() + 5s; target->pendingTasks() == 0;) {
    if (std::chrono::steady_clock::now() >= end) {
      loop.reset();
      worker.join();
      FAIL() << "the hand-over was never queued";
    }
    std::this_thread::sleep_for(1ms);
  }
  loop.reset();  // drops the queued hand-over
  worker.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(result, 0);
}

REGISTER_TYPED_TEST_SUITE_P(QueuedUiLoopContract, InvokeAndWaitIsReleasedUnrunWhenTheLoopGoesAway);

}  // namespace velmora
