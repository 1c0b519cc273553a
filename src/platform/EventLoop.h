#pragma once
// Our own UiLoop: a task queue and timers on the thread that constructed it. Used by the
// headless programs and by the tests, which drive it with runFor()/runUntil().

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/UiLoop.h"

namespace velmora {

class EventLoop final : public UiLoop {
 public:
  EventLoop();
  ~EventLoop() override;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  bool isUiThread() const override;
  bool invokeAndWait(std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  std::unique_ptr<LoopTimer> createTimer(std::function<void()> onTick) override;
  void pause(std::chrono::milliseconds duration) override;

  // Dispatches what is due, waiting at most maxWait for something to become due. UI thread only.
  // Returns the number of tasks and ticks dispatched.
  int runOnce(std::chrono::milliseconds maxWait);
  // Dispatches for the given time.
  void runFor(std::chrono::milliseconds duration);
  // Dispatches until pred() holds (checked after each dispatch) or the time-out; returns pred().
  bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  // Runs until quit() is called (from the UI thread or any other).
  void run();
  void quit();
  // Hand-overs and posted functions queued and not yet dispatched; safe from any thread.
  std::size_t pendingTasks() const;

 private:
  class Timer;
  struct Task;
  struct TimerEntry {
    std::function<void()> onTick;
    std::chrono::milliseconds interval{0};
    std::chrono::steady_clock::time_point due;
    bool active = false;
  };
  friend class Timer;

  void startTimer(int id, int intervalMs);
  void stopTimer(int id);
  bool timerActive(int id) const;
  void removeTimer(int id);

  std::thread::id owner_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Task>> tasks_;
  bool closed_ = false;
  bool quit_ = false;
  std::map<int, std::shared_ptr<TimerEntry>> timers_;  // UI thread only
  int nextTimerId_ = 1;
};

}  // namespace velmora
