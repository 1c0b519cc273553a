/*
 * Implements the UI loop over a mutex-guarded task queue and a map of timer entries, both worked
 * off on the owning thread through runQueuedTasks and runTimerTick. Other threads only enqueue;
 * shutdown closes the queue and destroys the tasks still pending. Timer handles hold just an id,
 * and their state lives in timers_. Here armTimer and disarmTimer do nothing, and armTimer reports
 * success. runFor and runUntil call runOnce again and again until the time is used up or the
 * predicate holds.
 */
#include "platform/QueuedUiLoop.h"

#include <algorithm>

namespace velmora {

class QueuedUiLoop::Timer final : public LoopTimer {
 public:
  Timer(QueuedUiLoop* loop, TimerId id) : loop_(loop), id_(id) {}
  // The handle reaches the loop through a raw pointer, so it must not outlive the loop.
  ~Timer() override { loop_->removeTimer(id_); }
  void start(int intervalMs) override { loop_->startTimer(id_, intervalMs); }
  void stop() override { loop_->stopTimer(id_); }
  bool active() const override { return loop_->timerActive(id_); }

 private:
  QueuedUiLoop* loop_;
  TimerId id_;
};

// The thread that builds the loop becomes its UI thread.
QueuedUiLoop::QueuedUiLoop() : owner_(std::this_thread::get_id()) {}

QueuedUiLoop::~QueuedUiLoop() { shutdown(); }

bool QueuedUiLoop::isUiThread() const { return std::this_thread::get_id() == owner_; }

bool QueuedUiLoop::enqueue(std::unique_ptr<HandOver> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;  // the task is destroyed here, releasing its waiter
  tasks_.push_back(std::move(task));
  // The wake-up is sent under the lock: once it is released the loop may be destroyed, and from
  // then on the queuing thread touches only the hand-over's own state.
  wake();
  return true;
}

std::unique_ptr<LoopTimer> QueuedUiLoop::createTimer(std::function<void()> onTick) {
  const TimerId id = nextTimerId_++;
  auto entry = std::make_shared<TimerEntry>();
  entry->onTick = std::move(onTick);
  timers_[id] = entry;
  return std::make_unique<Timer>(this, id);
}

bool QueuedUiLoop::armTimer(TimerId, std::chrono::milliseconds) { return true; }

void QueuedUiLoop::disarmTimer(TimerId) {}

void QueuedUiLoop::startTimer(TimerId id, int intervalMs) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  TimerEntry& entry = *it->second;
  // An interval of zero or less becomes 1 ms; for example, start(0) ticks about every millisecond.
  entry.interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 1);
  entry.due = std::chrono::steady_clock::now() + entry.interval;
  // The timer counts as active only when arming succeeded.
  if (armTimer(id, entry.interval)) entry.active = true;
}

void QueuedUiLoop::stopTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  disarmTimer(id);
  it->second->active = false;  // a tick already on its way is ignored
}

bool QueuedUiLoop::timerActive(TimerId id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second->active;
}

void QueuedUiLoop::removeTimer(TimerId id) {
  if (timers_.erase(id) > 0) disarmTimer(id);
}

bool QueuedUiLoop::runTimerTick(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || !it->second->active) return false;
  auto entry = it->second;  // keeps the handler alive if the timer is destroyed by its own tick
  // The next due time is set before the handler runs, so a handler that restarts the timer keeps
  // the due time it set.
  entry->due = std::chrono::steady_clock::now() + entry->interval;
  runGuarded(entry->onTick, "timer tick");
  return true;
}

int QueuedUiLoop::runQueuedTasks() {
  // Only the tasks queued on entry are run, so a task that queues another cannot keep this call
  // going; the new task waits for the next call.
  std::size_t queued = 0;
  {
    std::lock_guard lock(mutex_);
    queued = tasks_.size();
  }
  int ran = 0;
  for (std::size_t i = 0; i < queued; ++i) {
    std::unique_ptr<HandOver> task;
    {
      // The lock is held only to pop the task, so a running task, or another thread, can enqueue
      // without deadlocking.
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task->run();
    ++ran;
  }
  return ran;
}

void QueuedUiLoop::shutdown() {
  std::deque<std::unique_ptr<HandOver>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The tasks are swapped out so that they are destroyed outside the lock.
    dropped.swap(tasks_);
  }
  dropped.clear();  // releases every worker still waiting in invokeAndWait
}

void QueuedUiLoop::runFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    runOnce(left);
  }
}

bool QueuedUiLoop::runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return pred();
    // Each round is capped at 20 ms so the predicate is checked again regularly; once the deadline
    // passes, it is checked one last time.
    runOnce(std::min(left, std::chrono::milliseconds(20)));
  }
  return true;
}

std::size_t QueuedUiLoop::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace velmora
