/*
 * Runs a body of rounds on a PlatformThread that the first Start() launches. A later Start() only
 * resumes a kept thread that waits in WaitForResume. lock_ guards the stop, launch, resume and end
 * flags. terminated_ mirrors the stop state as an atomic so Terminated() needs no lock.
 * Terminate() sets endRequested_ and wakes any waiter; end always wins over a pending resume.
 */
#include "net/TIdThread.h"

#include <typeinfo>

#include "net/IdExceptions.h"

namespace velmora {

TIdThread::TIdThread(bool createSuspended) : stopped_(createSuspended) {}

TIdThread::~TIdThread() {
  Terminate();
  if (thread_.joinable()) thread_.join();
}

void TIdThread::Start() {
  {
    std::lock_guard lock(lock_);
    // Start on a running thread does nothing.
    if (!stopped_) return;
    if (!launched_) {
      thread_.start([this] { Execute(); }, stackSize_);
      launched_ = true;
      stopped_ = false;
      return;
    }
    // Once Terminate was called, a resume is refused.
    if (endRequested_) return;
    stopped_ = false;
    terminated_.store(false, std::memory_order_release);
    resumeRequested_ = true;
  }
  // Woken after the lock is released, the thread does not wake only to wait for it. It cannot
  // go meanwhile: a kept thread is freed only by its manager, never by the caller of Start().
  resume_.notify_one();
}

bool TIdThread::WaitForResume() {
  std::unique_lock lock(lock_);
  resume_.wait(lock, [&] { return resumeRequested_ || endRequested_; });
  return takeResume();
}

bool TIdThread::takeResume() {
  // For example, resume and end both requested gives false, so the body ends.
  const bool resumed = resumeRequested_ && !endRequested_;
  resumeRequested_ = false;
  if (!resumed) {
    stopped_ = true;
    terminated_.store(true, std::memory_order_release);
  }
  return resumed;
}

TIdThread::ResumeOutcome TIdThread::WaitForResumeFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  // On time-out the flags are left untouched, so a later wait can still take the resume.
  if (!resume_.wait_for(lock, limit, [&] { return resumeRequested_ || endRequested_; })) return ResumeOutcome::kTimedOut;
  return takeResume() ? ResumeOutcome::kResumed : ResumeOutcome::kEnded;
}

void TIdThread::Stop() {
  std::lock_guard lock(lock_);
  if (stopped_) return;
  terminated_.store(true, std::memory_order_release);
  stopped_ = true;
}

void TIdThread::Terminate() {
  std::lock_guard lock(lock_);
  stopped_ = true;
  endRequested_ = true;
  terminated_.store(true, std::memory_order_release);
  resume_.notify_all();
}

bool TIdThread::Stopped() const {
  std::lock_guard lock(lock_);
  return stopped_ || Terminated() || !launched_;
}

bool TIdThread::Suspended() const {
  std::lock_guard lock(lock_);
  return !launched_;
}

void TIdThread::TerminateAndWaitFor() {
  // A thread that frees itself cannot be joined by its owner.
  if (FreeOnTerminate()) throw EIdThreadTerminateAndWaitFor();
  Terminate();
  WaitFor();
}

void TIdThread::WaitFor() {
  // Skipped on the thread itself, since joining itself would deadlock.
  if (thread_.joinable() && !thread_.isCurrent()) thread_.join();
}

void TIdThread::Execute() noexcept {
  try {
    BeforeExecute();
    try {
      while (!Terminated()) {
        try {
          BeforeRun();
          while (!Stopped()) Run();
        } catch (...) {
          // Marks the thread as not Reusable. Errors from AfterRun are dropped so the original
          // exception is rethrown.
          leaving_.store(true, std::memory_order_release);
          try {
            AfterRun();
          } catch (...) {
          }
          Cleanup();
          throw;
        }
        AfterRun();
        Cleanup();
      }
    } catch (...) {
      AfterExecute();
      throw;
    }
    AfterExecute();
  } catch (const std::exception& e) {
    exceptionClass_ = typeid(e).name();
    exceptionMessage_ = e.what();
    try {
      DoException(e);
    } catch (...) {
    }
    // Ends the thread, so waiters and Terminated() see the end.
    Terminate();
  } catch (...) {
    exceptionClass_ = "unknown";
    Terminate();
  }
  Finished();
  // Set after Finished, so HasEnded being true means the body has run to its end.
  ended_.store(true, std::memory_order_release);
}

}  // namespace velmora
