/*
 * Starts and joins POSIX threads for PlatformThread. Each new thread blocks SIGPIPE before running
 * its body, so a write to a closed peer reports EPIPE instead of ending the process.
 */
#include <pthread.h>
#include <signal.h>

#include <system_error>

#include "platform/ThreadState.h"

namespace velmora {

namespace {

void* runBody(void* arg) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  static_cast<PlatformThread::State*>(arg)->enterAndRun();
  return nullptr;
}

}  // namespace

void startNativeThread(PlatformThread::State& state, std::size_t stackBytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A size of 0 keeps the default stack size.
  if (stackBytes > 0) pthread_attr_setstacksize(&attr, stackBytes);
  int rc = pthread_create(&state.handle, &attr, &runBody, &state);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
}

void joinNativeThread(PlatformThread::State& state) { pthread_join(state.handle, nullptr); }

}  // namespace velmora
