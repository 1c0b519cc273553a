#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "net/TIdThreadMgr.h"

namespace velmora {

// Keeps the threads of finished connections for the next ones, so that a burst of short
// connections does not pay for a new thread each. A thread that hands itself back waits on its own
// stack for its next connection; it ends when PoolSize threads already wait, when it has waited
// IdleTimeout without work, or when the manager goes. Threads whose round ended in an error are
// never kept. The manager must outlive the servers that use it.
class TIdThreadMgrPool : public TIdThreadMgr {  // NOLINT(readability-identifier-naming)
 public:
  explicit TIdThreadMgrPool(std::size_t poolSize = 64,
                            std::chrono::milliseconds idleTimeout = std::chrono::seconds(10));
  // Ends the waiting threads and waits for every thread it still holds.
  ~TIdThreadMgrPool() override;

  TIdPeerThread* GetThread() override;
  void ReleaseThread(TIdPeerThread* thread) override;
  void ReapFinished() override;
  std::size_t ThreadCount() const override;
  bool KeepsThreads() const override { return true; }
  // Threads waiting for a connection now.
  std::size_t IdleCount() const;  // NOLINT(readability-identifier-naming)
  std::size_t PoolSize() const { return poolSize_; }  // NOLINT(readability-identifier-naming)

 private:
  enum class State { kBusy, kIdle, kHanded, kEnding };
  struct Entry {
    State state = State::kBusy;
    std::unique_ptr<TIdPeerThread> thread;
  };

  const std::size_t poolSize_;
  const std::chrono::milliseconds idleTimeout_;
  mutable std::mutex lock_;
  bool closing_ = false;
  std::size_t idle_ = 0;
  std::vector<std::unique_ptr<Entry>> entries_;  // most recently idle last
};

}  // namespace velmora
