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
  std::lock_guard lock(lock_);
  if (!stopped_) return;
  stopped_ = false;
  if (!launched_) {
    launched_ = true;
    thread_ = std::thread([this] { Execute(); });
  }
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
  terminated_.store(true, std::memory_order_release);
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
  if (FreeOnTerminate()) throw EIdThreadTerminateAndWaitFor();
  Terminate();
  WaitFor();
}

void TIdThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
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
    Terminate();
  } catch (...) {
    exceptionClass_ = "unknown";
    Terminate();
  }
  Finished();
  ended_.store(true, std::memory_order_release);
}

}  // namespace velmora
