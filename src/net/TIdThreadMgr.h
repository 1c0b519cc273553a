#pragma once
// Hands out peer threads and takes them back. The default manager owns every thread it handed
// out; a thread that hands itself back is freed (joined, then deleted) by the next GetThread,
// ReapFinished or the manager's destructor, so no thread is ever detached.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/TIdPeerThread.h"
#include "net/TIdStack.h"

namespace velmora {

using TIdPeerThreadClass = std::function<std::unique_ptr<TIdPeerThread>()>;  // NOLINT(readability-identifier-naming)

class TIdThreadMgr : public TIdBaseComponent {  // NOLINT(readability-identifier-naming)
 public:
  void setThreadClass(TIdPeerThreadClass threadClass) { threadClass_ = std::move(threadClass); }
  // A new suspended thread of the thread class, recorded; EIdThreadClassNotSpecified without one.
  virtual TIdPeerThread* GetThread() = 0;  // NOLINT(readability-identifier-naming)
  // On the thread itself: marks it free-on-terminate and terminates it (a pooling manager may
  // instead keep it waiting here for its next connection). From another thread: terminates it,
  // waits unless it never started, and frees it.
  virtual void ReleaseThread(TIdPeerThread* thread) = 0;  // NOLINT(readability-identifier-naming)
  // Frees the threads that have handed themselves back.
  virtual void ReapFinished() {}  // NOLINT(readability-identifier-naming)
  virtual std::size_t ThreadCount() const = 0;  // NOLINT(readability-identifier-naming)
  // Whether a thread handed back may serve another connection (the default frees every one).
  virtual bool KeepsThreads() const { return false; }  // NOLINT(readability-identifier-naming)

 protected:
  TIdPeerThreadClass threadClass_;
};

class TIdThreadMgrDefault : public TIdThreadMgr {  // NOLINT(readability-identifier-naming)
 public:
  TIdThreadMgrDefault() = default;
  // Waits for every thread it still holds.
  ~TIdThreadMgrDefault() override;

  TIdPeerThread* GetThread() override;
  void ReleaseThread(TIdPeerThread* thread) override;
  void ReapFinished() override;
  std::size_t ThreadCount() const override;

 private:
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TIdPeerThread>> threads_;
  std::vector<std::unique_ptr<TIdPeerThread>> finished_;
};

}  // namespace velmora
