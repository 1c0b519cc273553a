#include "platform/InputWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "platform/Thread.h"
#include "platform/UniqueFd.h"

namespace velmora {
namespace {

// What the posted handler needs after the watch may be gone: whether the arm it was posted for
// still stands. Only the UI thread clears `alive`, and only the UI thread runs the posted task.
struct Firing {
  std::mutex lock;
  bool alive = true;
  std::uint64_t pendingRound = 0;  // the arm whose handler is posted and not taken back; 0: none
};

class ThreadedInputWatch final : public LoopWatch {
 public:
  ThreadedInputWatch(UiLoop& loop, int descriptor, std::function<void()> onInput, UniqueFd wakeUp)
      : loop_(loop), descriptor_(descriptor), onInput_(std::make_shared<std::function<void()>>(std::move(onInput))),
        wakeUp_(std::move(wakeUp)) {
    thread_.start([this] { run(); }, 64 * 1024);
  }

  ~ThreadedInputWatch() override {
    {
      std::lock_guard lock(firing_->lock);
      closing_ = true;
      firing_->alive = false;
    }
    signal();
    armedChanged_.notify_one();
    thread_.join();
  }

  void arm() override {
    loop_.assertUiThread();
    {
      std::lock_guard lock(firing_->lock);
      if (armed_ || firing_->pendingRound != 0) return;
      armed_ = true;
      ++round_;
    }
    armedChanged_.notify_one();
  }

  void disarm() override {
    loop_.assertUiThread();
    {
      std::lock_guard lock(firing_->lock);
      if (!armed_ && firing_->pendingRound == 0) return;
      armed_ = false;
      firing_->pendingRound = 0;
    }
    signal();  // the thread leaves its wait and goes back to waiting for an arm
  }

 private:
  void signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp_.get(), &one, sizeof one);
  }

  void run() {
    std::unique_lock lock(firing_->lock);
    for (;;) {
      armedChanged_.wait(lock, [&] { return armed_ || closing_; });
      if (closing_) return;
      lock.unlock();
      pollfd fds[2] = {{descriptor_, POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (fds[1].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeUp_.get(), &count, sizeof count);
      }
      lock.lock();
      if (closing_) return;
      if (!armed_ || ready <= 0 || fds[0].revents == 0) continue;  // disarmed, or interrupted
      armed_ = false;
      const std::uint64_t round = round_;
      firing_->pendingRound = round;
      // Posted without the lock held, so that no lock of the loop is ever taken inside ours.
      lock.unlock();
      loop_.post([firing = firing_, round, onInput = onInput_] {
        {
          std::lock_guard taken(firing->lock);
          if (!firing->alive || firing->pendingRound != round) return;
          firing->pendingRound = 0;
        }
        (*onInput)();
      });
      lock.lock();
    }
  }

  UiLoop& loop_;
  const int descriptor_;
  std::shared_ptr<std::function<void()>> onInput_;
  UniqueFd wakeUp_;
  std::shared_ptr<Firing> firing_ = std::make_shared<Firing>();
  std::condition_variable armedChanged_;
  bool armed_ = false;  // guarded by firing_->lock
  bool closing_ = false;
  std::uint64_t round_ = 0;
  PlatformThread thread_;  // last: joined before the state it uses goes
};

}  // namespace

std::unique_ptr<LoopWatch> makeThreadedInputWatch(UiLoop& loop, int descriptor, std::function<void()> onInput) {
  UniqueFd wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeUp) return nullptr;
  try {
    return std::make_unique<ThreadedInputWatch>(loop, descriptor, std::move(onInput), std::move(wakeUp));
  } catch (const std::system_error&) {
    return nullptr;  // no thread to wait with: the caller keeps asking at every tick
  }
}

}  // namespace velmora
