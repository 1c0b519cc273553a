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
        if (e->state == State::kIdle) e->wake.notify_all();
        // A thread given out but never started waits for its Start(); it will not get one now.
        if (e->state == State::kHanded) e->thread->Terminate();
      }
      all = std::move(entries_);
      entries_.clear();
      idle_ = 0;
    }
    if (all.empty()) break;
    // A waiting thread leaves its wait once it sees closing_.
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
      e.state = State::kHanded;
      --idle_;
      e.wake.notify_all();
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
        (*it)->wake.notify_all();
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
  entry->wake.wait_for(lock, idleTimeout_, [&] { return entry->state != State::kIdle || closing_; });
  if (entry->state != State::kHanded) {
    // Timed out, or the manager is closing: this thread ends.
    if (entry->state == State::kIdle && !closing_) --idle_;
    return endHere(entry);
  }
  // Given out: wait for the Start() that comes with the new connection. The entry is not touched
  // after this point, since a manager closing meanwhile may free it.
  lock.unlock();
  thread->WaitForResume();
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
