/*
 * start stores the body in the heap-held State and hands that State to the platform's
 * startNativeThread; started records that a join is owed, and join clears it together with the
 * recorded thread id.
 */
#include "platform/Thread.h"

#include "platform/ThreadState.h"

namespace velmora {

PlatformThread::PlatformThread() : state_(std::make_unique<State>()) {}

PlatformThread::~PlatformThread() {
  // Skipped on the thread itself, which cannot wait for its own end.
  if (joinable() && !isCurrent()) join();
}

void PlatformThread::start(std::function<void()> body, std::size_t stackBytes) {
  state_->body = std::move(body);
  startNativeThread(*state_, stackBytes);
  state_->started = true;
}

bool PlatformThread::joinable() const { return state_->started; }

void PlatformThread::join() {
  if (!state_->started) return;
  joinNativeThread(*state_);
  state_->started = false;
  state_->id.store(std::thread::id(), std::memory_order_release);  // ids of ended threads are reused
}

bool PlatformThread::isCurrent() const {
  return state_->id.load(std::memory_order_acquire) == std::this_thread::get_id();
}

}  // namespace velmora
