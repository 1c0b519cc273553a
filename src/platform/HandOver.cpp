/*
 * Runs a handed-over function on the UI thread and reports to the waiting thread whether it ran
 * and what it threw.
 */
#include "platform/HandOver.h"

#include <cstdio>

namespace velmora {

bool HandOverState::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return done_; });
  if (error_) std::rethrow_exception(error_);
  return ran_;
}

void HandOverState::finish(bool ran, std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  done_ = true;
  ran_ = ran;
  error_ = std::move(error);
  cv_.notify_all();
}

void runGuarded(const std::function<void()>& fn, const char* what) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora: uncaught error in %s: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "velmora: uncaught error in %s\n", what);
  }
}

HandOver::~HandOver() {
  // Reports even when run() never happened, so the waiter is released with ran false.
  if (state_) state_->finish(ran_, error_);
}

void HandOver::run() {
  if (!state_) {
    runGuarded(fn_, "posted task");
    return;
  }
  try {
    fn_();
  } catch (...) {
    error_ = std::current_exception();
  }
  // Set also after an error, so wait() rethrows that error rather than returning false.
  ran_ = true;
}

}  // namespace velmora
