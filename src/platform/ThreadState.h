#pragma once
// Inside the platform layer only: what a PlatformThread keeps, and the two calls each platform
// provides to start and join its native thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include "platform/Thread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace velmora {

struct PlatformThread::State {
#ifdef _WIN32
  HANDLE handle = nullptr;
#else
  pthread_t handle{};
#endif
  bool started = false;
  // Set by the thread itself as it starts, so that it can recognise itself before its creator has
  // even returned from starting it.
  std::atomic<std::thread::id> id{};
  std::function<void()> body;

  // The first thing the new thread does: it records who it is, then runs the body.
  void enterAndRun() {
    id.store(std::this_thread::get_id(), std::memory_order_release);
    body();
  }
};

// Starts the native thread, which calls state.enterAndRun(); throws std::system_error.
void startNativeThread(PlatformThread::State& state, std::size_t stackBytes);
// Waits for the native thread to end and releases it.
void joinNativeThread(PlatformThread::State& state);

}  // namespace velmora
