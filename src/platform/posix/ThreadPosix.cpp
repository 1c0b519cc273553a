#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <system_error>

#include "platform/Thread.h"

namespace velmora {

struct PlatformThread::State {
  pthread_t handle{};
  bool started = false;
  // Set by the thread itself as it starts, so that it can recognise itself before its creator has
  // even returned from starting it.
  std::atomic<std::thread::id> id{};
  std::function<void()> body;
};

namespace {

void* runBody(void* arg) {
  auto* state = static_cast<PlatformThread::State*>(arg);
  state->id.store(std::this_thread::get_id(), std::memory_order_release);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  state->body();
  return nullptr;
}

}  // namespace

PlatformThread::PlatformThread() : state_(std::make_unique<State>()) {}

PlatformThread::~PlatformThread() {
  if (joinable() && !isCurrent()) join();
}

void PlatformThread::start(std::function<void()> body, std::size_t stackBytes) {
  state_->body = std::move(body);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackBytes > 0) pthread_attr_setstacksize(&attr, stackBytes);
  int rc = pthread_create(&state_->handle, &attr, &runBody, state_.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
  state_->started = true;
}

bool PlatformThread::joinable() const { return state_->started; }

void PlatformThread::join() {
  if (!state_->started) return;
  pthread_join(state_->handle, nullptr);
  state_->started = false;
  state_->id.store(std::thread::id(), std::memory_order_release);  // ids of ended threads are reused
}

bool PlatformThread::isCurrent() const {
  return state_->id.load(std::memory_order_acquire) == std::this_thread::get_id();
}

}  // namespace velmora
