#include <windows.h>

#include <process.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/Thread.h"

// Windows raises no signal for a send to a closed peer (the call reports the error by itself), so
// the body needs nothing held back.

namespace velmora {

struct PlatformThread::State {
  HANDLE handle = nullptr;
  bool started = false;
  // Set by the thread itself as it starts, so that it can recognise itself before its creator has
  // even returned from starting it.
  std::atomic<std::thread::id> id{};
  std::function<void()> body;
};

namespace {

unsigned __stdcall runBody(void* arg) {
  auto* state = static_cast<PlatformThread::State*>(arg);
  state->id.store(std::this_thread::get_id(), std::memory_order_release);
  state->body();
  return 0;
}

}  // namespace

PlatformThread::PlatformThread() : state_(std::make_unique<State>()) {}

PlatformThread::~PlatformThread() {
  if (joinable() && !isCurrent()) join();
}

void PlatformThread::start(std::function<void()> body, std::size_t stackBytes) {
  state_->body = std::move(body);
  // _beginthreadex, so that the C runtime is set up for the thread; the size is reserved, not
  // committed, as the system's default stack is.
  const std::uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), &runBody, state_.get(),
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  state_->handle = reinterpret_cast<HANDLE>(handle);
  state_->started = true;
}

bool PlatformThread::joinable() const { return state_->started; }

void PlatformThread::join() {
  if (!state_->started) return;
  WaitForSingleObject(state_->handle, INFINITE);
  CloseHandle(state_->handle);
  state_->handle = nullptr;
  state_->started = false;
  state_->id.store(std::thread::id(), std::memory_order_release);  // ids of ended threads are reused
}

bool PlatformThread::isCurrent() const {
  return state_->id.load(std::memory_order_acquire) == std::this_thread::get_id();
}

}  // namespace velmora
