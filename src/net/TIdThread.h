#pragma once
// A thread with a stop request and the body before-run / run step while not stopped / after-run /
// cleanup. Created suspended: nothing runs until Start(). Whoever owns the object joins it
// (TerminateAndWaitFor or the destructor) and must not be the thread itself.
// The body never lets an exception escape: one that reaches it is recorded (class and message)
// and ends the thread.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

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

  std::thread::id ThreadID() const { return thread_.get_id(); }  // NOLINT(readability-identifier-naming)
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

  mutable std::mutex lock_;
  bool stopped_;
  bool launched_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> freeOnTerminate_{false};
  std::atomic<bool> ended_{false};
  std::string exceptionClass_;
  std::string exceptionMessage_;
  std::thread thread_;  // last, so that it is joined before the state it uses goes
};

}  // namespace velmora
