#include "platform/EventLoop.h"

#include <vector>

#include "platform/HandOver.h"

namespace velmora {

// A queued hand-over of this loop.
struct EventLoop::Task : HandOver {
  using HandOver::HandOver;
};

class EventLoop::Timer final : public LoopTimer {
 public:
  Timer(EventLoop* loop, int id) : loop_(loop), id_(id) {}
  ~Timer() override { loop_->removeTimer(id_); }
  void start(int intervalMs) override { loop_->startTimer(id_, intervalMs); }
  void stop() override { loop_->stopTimer(id_); }
  bool active() const override { return loop_->timerActive(id_); }

 private:
  EventLoop* loop_;
  int id_;
};

EventLoop::EventLoop() : owner_(std::this_thread::get_id()) {}

EventLoop::~EventLoop() {
  std::deque<std::unique_ptr<Task>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  dropped.clear();  // releases every worker still waiting in invokeAndWait
}

bool EventLoop::isUiThread() const { return std::this_thread::get_id() == owner_; }

bool EventLoop::invokeAndWait(std::function<void()> fn) {
  if (isUiThread()) {
    fn();
    return true;
  }
  auto state = std::make_shared<HandOverState>();
  {
    // The wake-up is sent under the lock: once it is released the loop may be destroyed, and
    // from then on this thread touches only the hand-over's own state.
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::make_unique<Task>(std::move(fn), state));
    wake_.notify_all();
  }
  return state->wait();
}

void EventLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    tasks_.push_back(std::make_unique<Task>(std::move(fn), nullptr));
    wake_.notify_all();
  }
}

std::unique_ptr<LoopTimer> EventLoop::createTimer(std::function<void()> onTick) {
  int id = nextTimerId_++;
  auto entry = std::make_shared<TimerEntry>();
  entry->onTick = std::move(onTick);
  timers_[id] = entry;
  return std::make_unique<Timer>(this, id);
}

void EventLoop::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void EventLoop::startTimer(int id, int intervalMs) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 1);
  it->second->due = std::chrono::steady_clock::now() + it->second->interval;
  it->second->active = true;
}

void EventLoop::stopTimer(int id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->active = false;
}

bool EventLoop::timerActive(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second->active;
}

void EventLoop::removeTimer(int id) { timers_.erase(id); }

int EventLoop::runOnce(std::chrono::milliseconds maxWait) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + maxWait;
  for (const auto& [id, t] : timers_)
    if (t->active && t->due < deadline) deadline = t->due;

  std::size_t queued = 0;
  {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, deadline, [&] { return !tasks_.empty() || quit_; });
    queued = tasks_.size();
  }

  int dispatched = 0;
  // Only the tasks present now: a task that queues more cannot starve the timers.
  for (std::size_t i = 0; i < queued; ++i) {
    std::unique_ptr<Task> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task->run();
    task.reset();
    ++dispatched;
  }

  auto now = Clock::now();
  std::vector<int> due;
  for (const auto& [id, t] : timers_)
    if (t->active && t->due <= now) due.push_back(id);
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end() || !it->second->active) continue;
    auto entry = it->second;  // keeps the handler alive if the timer is destroyed by its own tick
    entry->due = Clock::now() + entry->interval;
    runGuarded(entry->onTick, "timer tick");
    ++dispatched;
  }
  return dispatched;
}

void EventLoop::runFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    runOnce(left);
  }
}

bool EventLoop::runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return pred();
    runOnce(std::min(left, std::chrono::milliseconds(20)));
  }
  return true;
}

void EventLoop::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) {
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

std::size_t EventLoop::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace velmora
