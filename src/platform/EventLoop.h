#pragma once
// Our own UiLoop: a task queue and timers on the thread that constructed it. Used by the
// headless programs and by the tests, which drive it with runFor()/runUntil(). The UI thread
// sleeps on a condition variable until a task arrives or a timer is due.

#include <chrono>
#include <condition_variable>
#include <functional>

#include "platform/QueuedUiLoop.h"

namespace velmora {

class EventLoop final : public QueuedUiLoop {
 public:
  EventLoop() = default;
  ~EventLoop() override;

  void pause(std::chrono::milliseconds duration) override;
  // Each watch waits on a thread of its own, since this loop's sleep cannot take a descriptor.
  std::unique_ptr<LoopWatch> watchInput(int descriptor, std::function<void()> onInput) override;

  // Dispatches what is due, waiting at most maxWait for something to become due. UI thread only.
  // Returns the number of tasks and ticks dispatched.
  int runOnce(std::chrono::milliseconds maxWait) override;
  // Runs until quit() is called (from the UI thread or any other).
  void run();
  void quit();

 private:
  void wake() override;

  std::condition_variable wake_;
  bool quit_ = false;  // guarded by mutex_
};

}  // namespace velmora
