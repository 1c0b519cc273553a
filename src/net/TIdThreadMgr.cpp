/*
 * Creates peer threads from the thread class and owns each one in threads_ until it is released. A
 * thread released from another thread is removed and joined at once. A thread that releases itself
 * cannot join itself, so it moves to finished_ and is freed by a later reap or by the destructor.
 * The lists change only under lock_, while joins run outside it.
 */
#include "net/TIdThreadMgr.h"

#include <algorithm>
#include <iterator>

#include "net/IdExceptions.h"

namespace velmora {

namespace {

// Moves ownership out of the list; null when the thread is not there, as for one already released.
std::unique_ptr<TIdPeerThread> takeOut(std::vector<std::unique_ptr<TIdPeerThread>>& list, TIdPeerThread* t) {
  auto it = std::find_if(list.begin(), list.end(), [t](const auto& p) { return p.get() == t; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<TIdPeerThread> owned = std::move(*it);
  list.erase(it);
  return owned;
}

}  // namespace

TIdThreadMgrDefault::~TIdThreadMgrDefault() {
  // Repeats until a pass finds both lists empty, so threads added while a batch was being joined
  // are also waited for.
  for (;;) {
    std::vector<std::unique_ptr<TIdPeerThread>> all;
    {
      std::lock_guard lock(lock_);
      all = std::move(finished_);
      finished_.clear();
      for (auto& t : threads_) all.push_back(std::move(t));
      threads_.clear();
    }
    if (all.empty()) break;
    all.clear();  // each destructor joins its thread
  }
}

TIdPeerThread* TIdThreadMgrDefault::GetThread() {
  if (!threadClass_) throw EIdThreadClassNotSpecified();
  ReapFinished();
  std::unique_ptr<TIdPeerThread> t = threadClass_();
  t->setThreadMgr(this);
  TIdPeerThread* raw = t.get();
  std::lock_guard lock(lock_);
  threads_.push_back(std::move(t));
  return raw;
}

void TIdThreadMgrDefault::ReleaseThread(TIdPeerThread* thread) {
  // A thread cannot join itself, so it is parked in finished_ for a later reap instead of being
  // waited for here.
  if (thread->IsCurrentThread()) {
    thread->setFreeOnTerminate(true);
    thread->Terminate();
    std::lock_guard lock(lock_);
    if (auto owned = takeOut(threads_, thread)) finished_.push_back(std::move(owned));
    return;
  }
  std::unique_ptr<TIdPeerThread> owned;
  {
    std::lock_guard lock(lock_);
    owned = takeOut(threads_, thread);
  }
  if (owned) {
    owned->Terminate();
    owned->WaitFor();
  }
}

void TIdThreadMgrDefault::ReapFinished() {
  // Only threads that have wholly ended are taken, so that the listener never waits here.
  std::vector<std::unique_ptr<TIdPeerThread>> done;
  {
    std::lock_guard lock(lock_);
    auto ended = std::stable_partition(finished_.begin(), finished_.end(), [](const auto& t) { return !t->HasEnded(); });
    std::move(ended, finished_.end(), std::back_inserter(done));
    finished_.erase(ended, finished_.end());
  }
}

std::size_t TIdThreadMgrDefault::ThreadCount() const {
  std::lock_guard lock(lock_);
  return threads_.size() + finished_.size();
}

}  // namespace velmora
