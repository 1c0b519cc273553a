/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes on a non-blocking pipe whose read end an event loop
 * can poll. As a second way, it blocks SIGINT and SIGTERM so that a thread can sigwait for them.
 * terminationRequestFd installs the handlers on its first call and returns -1 if that fails.
 */
#include "platform/TerminationSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace velmora {

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int) {
  // Only async-signal-safe calls here; a full pipe already holds a pending request.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

int install() {
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (::sigaction(signal, &action, nullptr) != 0) return -1;
  return pipeFds[0];
}

}  // namespace

int terminationRequestFd() {
  // The function-local static makes the install run once, even when first calls come at the same
  // time.
  static const int fd = install();
  return fd;
}

void drainTerminationRequests() {
  char buf[64];
  // Reads until the pipe is empty; the non-blocking read then fails, which ends the loop.
  while (pipeFds[0] >= 0 && ::read(pipeFds[0], buf, sizeof buf) > 0) {
  }
}

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void prepareTerminationWait() {
  // Every thread started later inherits the block, so only sigwait below takes the signals.
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void waitForTerminationRequest() {
  const sigset_t set = stopSignals();
  int signal = 0;
  sigwait(&set, &signal);
}

void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace velmora
