#pragma once
// One function handed to the UI thread by a UiLoop implementation, and the state the handing
// thread waits on. Destroying a hand-over that never ran (its loop went away) still releases the
// waiting thread, which then learns that the function did not run.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

class HandOverState {
 public:
  // Blocks until the hand-over ran or was dropped; rethrows the function's error; true if it ran.
  bool wait();
  void finish(bool ran, std::exception_ptr error);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool ran_ = false;
  std::exception_ptr error_;
};

// Runs fn and reports an escaping error on stderr: nothing may unwind out of the loop.
void runGuarded(const std::function<void()>& fn, const char* what) noexcept;

class HandOver {
 public:
  // A null state makes it a posted function that nobody waits for.
  HandOver(std::function<void()> fn, std::shared_ptr<HandOverState> state)
      : fn_(std::move(fn)), state_(std::move(state)) {}
  ~HandOver();
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  void run();

 private:
  std::function<void()> fn_;
  std::shared_ptr<HandOverState> state_;
  bool ran_ = false;
  std::exception_ptr error_;
};

}  // namespace velmora
