/*
 * Sleeps on wake_ until a task is queued, quit is asked or the nearest timer falls due, then runs
 * the queued tasks and the due timer ticks.
 */
#include "platform/EventLoop.h"

#include <thread>
#include <vector>

#include "platform/InputWatch.h"

namespace velmora {

EventLoop::~EventLoop() { shutdown(); }

void EventLoop::wake() { wake_.notify_all(); }

void EventLoop::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::unique_ptr<LoopWatch> EventLoop::watchInput(int descriptor, std::function<void()> onInput) {
  return makeThreadedInputWatch(*this, descriptor, std::move(onInput));
}

int EventLoop::runOnce(std::chrono::milliseconds maxWait) {
  using Clock = std::chrono::steady_clock;
  // The wait ends at the earliest active timer: with maxWait 1000 ms and a timer due in 200 ms, it
  // sleeps 200 ms.
  auto deadline = Clock::now() + maxWait;
  for (const auto& [id, t] : timers_)
    if (t->active && t->due < deadline) deadline = t->due;

  {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, deadline, [&] { return !tasks_.empty() || quit_; });
  }

  int dispatched = runQueuedTasks();

  auto now = Clock::now();
  // Due ids are collected first, so the timer map is not walked while a tick runs.
  std::vector<TimerId> due;
  for (const auto& [id, t] : timers_)
    if (t->active && t->due <= now) due.push_back(id);
  for (TimerId id : due)
    if (runTimerTick(id)) ++dispatched;
  return dispatched;
}

void EventLoop::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) {
        // Cleared so that a later run() does not return at once.
        quit_ = false;
        return;
      }
    }
    runOnce(std::chrono::milliseconds(1000));
  }
}

void EventLoop::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  wake_.notify_all();
}

}  // namespace velmora
