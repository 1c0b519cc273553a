#pragma once
// The part of a UiLoop that keeps its own queue of hand-overs and its own timer table; a derived
// loop says only how the UI thread sleeps and is woken (a condition variable, a window message).
// Construct it on the UI thread; it belongs to that thread.
//
// Besides the UiLoop contract:
// - shutdown() destroys every pending hand-over unrun, so that each waiting worker returns
//   false, and makes every later invokeAndWait return false at once. A derived loop calls it first
//   in its destructor, before anything wake() uses is gone.
// - runFor/runUntil dispatch through runOnce on the UI thread; they serve headless programs and
//   tests.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Uncopyable.h"
#include "platform/HandOverLoop.h"

namespace velmora {

class QueuedUiLoop : public HandOverLoop, private Uncopyable {
 public:
  ~QueuedUiLoop() override;

  bool isUiThread() const override;
  std::unique_ptr<LoopTimer> createTimer(std::function<void()> onTick) override;

  // UI thread only. Dispatches what is due, waiting at most maxWait for something to become due;
  // returns the number of tasks, ticks or messages dispatched.
  virtual int runOnce(std::chrono::milliseconds maxWait) = 0;
  // Dispatches for the given time.
  void runFor(std::chrono::milliseconds duration);
  // Dispatches until pred() holds (checked after each dispatch) or the time-out; returns pred().
  bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  // Hand-overs and posted functions queued and not yet dispatched; safe from any thread.
  std::size_t pendingTasks() const;
  // UI thread only.
  void shutdown();

 protected:
  using TimerId = std::uintptr_t;
  struct TimerEntry {
    std::function<void()> onTick;
    std::chrono::milliseconds interval{0};
    std::chrono::steady_clock::time_point due;
    bool active = false;
  };

  QueuedUiLoop();

  bool enqueue(std::unique_ptr<HandOver> task) final;

  // Called with mutex_ held after a task joined the queue: the UI thread must come to run it.
  virtual void wake() = 0;
  // A timer (re)started or stopped; arming returns false when the system refused the timer.
  virtual bool armTimer(TimerId id, std::chrono::milliseconds interval);
  virtual void disarmTimer(TimerId id);

  // Runs the tasks queued now, not those they queue: a task that queues more cannot starve the
  // rest of the loop. Returns how many ran.
  int runQueuedTasks();
  // Runs one tick of an active timer and schedules its next one; false when it is not active.
  bool runTimerTick(TimerId id);

  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<HandOver>> tasks_;  // guarded by mutex_
  bool closed_ = false;                          // guarded by mutex_
  std::map<TimerId, std::shared_ptr<TimerEntry>> timers_;  // UI thread only

 private:
  class Timer;
  friend class Timer;

  void startTimer(TimerId id, int intervalMs);
  void stopTimer(TimerId id);
  bool timerActive(TimerId id) const;
  void removeTimer(TimerId id);

  std::thread::id owner_;
  TimerId nextTimerId_ = 1;
};

}  // namespace velmora
