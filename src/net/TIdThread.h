#pragma once
// A thread with a stop request and the body before-run / run step while not stopped / after-run /
// cleanup. Created suspended: nothing runs until Start(). Whoever owns the object joins it
// (TerminateAndWaitFor or the destructor) and must not be the thread itself.
// A thread may be kept for another round after its cleanup (a pooled peer thread): it then waits
// in WaitForResume() until Start() gives it the next round or Terminate() ends it.
// The body never lets an exception escape: one that reaches it is recorded (class and message)
// and ends the thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/Thread.h"

#include "base/Uncopyable.h"

namespace velmora {

class TIdBaseThread : public Uncopyable {};  // NOLINT(readability-identifier-naming)

class TIdThread : public TIdBaseThread {  // NOLINT(readability-identifier-naming)
 public:
  explicit TIdThread(bool createSuspended = true);
  // Waits for the thread if it was started; never call it on the thread itself.
  ~TIdThread() override;

  void Start();      // NOLINT(readability-identifier-naming)
  void Stop();       // NOLINT(readability-identifier-naming)
  void Terminate();  // NOLINT(readability-identifier-naming)
  // Raises EIdThreadTerminateAndWaitFor for a thread that frees itself.
  void TerminateAndWaitFor();  // NOLINT(readability-identifier-naming)
  // Waits for a started thread to leave its body (after Terminate, or once it ended).
  void WaitFor();  // NOLINT(readability-identifier-naming)

  // True when called on this thread.
  bool IsCurrentThread() const { return thread_.isCurrent(); }  // NOLINT(readability-identifier-naming)
  // The stack of a thread not yet started; 0: the system's default.
  void setStackSize(std::size_t bytes) { stackSize_ = bytes; }
  // On the thread itself, after its cleanup: waits for the next Start() (true: run another round)
  // or for Terminate() (false: the body ends).
  bool WaitForResume();  // NOLINT(readability-identifier-naming)
  enum class ResumeOutcome { kResumed, kEnded, kTimedOut };
  // The same wait, given up after `limit`; a time-out leaves the thread as it was, so that a
  // Start() already on its way can still be waited for.
  ResumeOutcome WaitForResumeFor(std::chrono::milliseconds limit);  // NOLINT(readability-identifier-naming)
  // False once the body is on its way out (an error ended the round), so it cannot be kept.
  bool Reusable() const { return !leaving_.load(std::memory_order_acquire); }  // NOLINT(readability-identifier-naming)
  // True once the body, Finished() included, has returned; joining it then does not block.
  bool HasEnded() const { return ended_.load(std::memory_order_acquire); }  // NOLINT(readability-identifier-naming)
  bool Stopped() const;  // NOLINT(readability-identifier-naming)
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }  // NOLINT(readability-identifier-naming)
  bool Suspended() const;  // NOLINT(readability-identifier-naming)
  bool FreeOnTerminate() const { return freeOnTerminate_.load(); }  // NOLINT(readability-identifier-naming)
  void setFreeOnTerminate(bool on) { freeOnTerminate_.store(on); }
  std::string TerminatingExceptionClass() const { return exceptionClass_; }  // NOLINT(readability-identifier-naming)
  std::string TerminatingException() const { return exceptionMessage_; }     // NOLINT(readability-identifier-naming)

 protected:
  virtual void BeforeExecute() {}  // NOLINT(readability-identifier-naming)
  virtual void BeforeRun() {}      // NOLINT(readability-identifier-naming)
  virtual void Run() = 0;          // NOLINT(readability-identifier-naming)
  virtual void AfterRun() {}       // NOLINT(readability-identifier-naming)
  virtual void AfterExecute() {}   // NOLINT(readability-identifier-naming)
  virtual void Cleanup() {}        // NOLINT(readability-identifier-naming)
  // The thread's last act; the owner may free the object as soon as it returns and is joined.
  virtual void Finished() {}  // NOLINT(readability-identifier-naming)
  virtual void DoException(const std::exception& /*e*/) {}  // NOLINT(readability-identifier-naming)

 private:
  void Execute() noexcept;  // NOLINT(readability-identifier-naming)
  // Under lock_, once a resume or the end was requested: consumes it; true for a resume.
  bool takeResume();

  mutable std::mutex lock_;
  std::condition_variable resume_;
  bool stopped_;
  bool launched_ = false;
  bool resumeRequested_ = false;
  bool endRequested_ = false;
  std::size_t stackSize_ = 0;
  std::atomic<bool> leaving_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> freeOnTerminate_{false};
  std::atomic<bool> ended_{false};
  std::string exceptionClass_;
  std::string exceptionMessage_;
  PlatformThread thread_;  // last, so that it is joined before the state it uses goes
};

}  // namespace velmora
