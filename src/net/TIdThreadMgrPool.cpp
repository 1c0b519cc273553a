#include "net/TIdThreadMgrPool.h"

#include <algorithm>

#include "net/IdExceptions.h"

namespace velmora {

TIdThreadMgrPool::TIdThreadMgrPool(std::size_t poolSize, std::chrono::milliseconds idleTimeout)
    : poolSize_(poolSize), idleTimeout_(idleTimeout) {}

TIdThreadMgrPool::~TIdThreadMgrPool() {
  for (;;) {
    std::vector<std::unique_ptr<Entry>> all;
    {
      std::lock_guard lock(lock_);
      closing_ = true;
      for (auto& e : entries_) {
        // A waiting thread, or one given out but never started, will get no Start() now.
        if (e->state == State::kIdle || e->state == State::kHanded) e->thread->Terminate();
      }
      all = std::move(entries_);
      entries_.clear();
      idle_ = 0;
    }
    if (all.empty()) break;
    // A waiting thread leaves its wait once terminated.
    for (auto& e : all) e->thread->WaitFor();
    all.clear();
  }
}

TIdPeerThread* TIdThreadMgrPool::GetThread() {
  if (!threadClass_) throw EIdThreadClassNotSpecified();
  ReapFinished();
  {
    std::lock_guard lock(lock_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      Entry& e = **it;
      if (e.state != State::kIdle) continue;
      // Not woken here: the Start() that comes with its connection wakes it, once.
      e.state = State::kHanded;
      --idle_;
      return e.thread.get();
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->thread = threadClass_();
  entry->thread->setThreadMgr(this);
  TIdPeerThread* raw = entry->thread.get();
  std::lock_guard lock(lock_);
  entries_.push_back(std::move(entry));
  return raw;
}

void TIdThreadMgrPool::ReleaseThread(TIdPeerThread* thread) {
  if (!thread->IsCurrentThread()) {
    std::unique_ptr<Entry> owned;
    {
      std::lock_guard lock(lock_);
      auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->thread.get() == thread; });
      if (it == entries_.end()) return;
      if ((*it)->state == State::kIdle) {
        // It leaves its wait, ends by itself and is reaped like any other.
        --idle_;
        (*it)->state = State::kEnding;
        (*it)->thread->Terminate();
        return;
      }
      owned = std::move(*it);
      entries_.erase(it);
    }
    owned->thread->Terminate();
    owned->thread->WaitFor();
    return;
  }

  std::unique_lock lock(lock_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->thread.get() == thread; });
  auto endHere = [&](Entry* e) {
    if (e) e->state = State::kEnding;
    thread->setFreeOnTerminate(true);
    thread->Terminate();
  };
  if (it == entries_.end()) return endHere(nullptr);
  Entry* entry = it->get();
  if (closing_ || !thread->Reusable() || idle_ >= poolSize_) return endHere(entry);

  // Wait at the back of the list, so that the next connection takes the thread that waited least.
  std::unique_ptr<Entry> moved = std::move(*it);
  entries_.erase(it);
  entries_.push_back(std::move(moved));
  entry->state = State::kIdle;
  ++idle_;
  lock.unlock();
  // It waits on its own resume signal, so that handing it a connection costs one wake-up.
  const TIdThread::ResumeOutcome outcome = thread->WaitForResumeFor(idleTimeout_);
  if (outcome == TIdThread::ResumeOutcome::kResumed) return;
  lock.lock();
  if (entry->state == State::kHanded) {
    // Given out just as its wait ran out: its Start() (or the end) is on the way. The entry is
    // not touched after this point, since a manager closing meanwhile may free it.
    lock.unlock();
    if (outcome == TIdThread::ResumeOutcome::kTimedOut) thread->WaitForResume();
    return;
  }
  // Timed out, ended, or the manager is closing: this thread ends.
  if (entry->state == State::kIdle && !closing_) --idle_;
  endHere(entry);
}

void TIdThreadMgrPool::ReapFinished() {
  std::vector<std::unique_ptr<Entry>> done;
  {
    std::lock_guard lock(lock_);
    auto ended = std::stable_partition(entries_.begin(), entries_.end(),
                                       [](const auto& e) { return !(e->state == State::kEnding && e->thread->HasEnded()); });
    std::move(ended, entries_.end(), std::back_inserter(done));
    entries_.erase(ended, entries_.end());
  }
}

std::size_t TIdThreadMgrPool::ThreadCount() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

std::size_t TIdThreadMgrPool::IdleCount() const {
  std::lock_guard lock(lock_);
  return idle_;
}

}  // namespace velmora
