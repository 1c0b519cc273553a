/*
 * Starts helper processes for tests with posix_spawn, optionally piping the child's standard
 * output back to the test. readLine splits the piped output into lines under a deadline and keeps
 * any unfinished line for the next call. waitForLine and waitForExit build on it and on waitpid.
 * The destructor kills and reaps any child that has not been reaped, and closes the pipe. XWindow
 * starts VEL_X_WINDOW with a captured output and waits for its "ready" line.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

// Passing environ gives the child the test process's environment.
extern char** environ;

namespace velmora::test {

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args, bool captureStdout) {
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which live until the spawn has returned.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (captureStdout) {
    // O_CLOEXEC keeps both pipe ends out of this child and any later child. The dup2 onto standard
    // output gives the child a copy without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  }
  const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (captureStdout) {
    // The parent closes its write end, so a read returns zero once the child's output ends.
    close(fds[1]);
    stdoutFd_ = fds[0];
  }
  if (rc != 0) {
    // Resetting pid_ means no later kill or wait can target a process that was never started.
    pid_ = -1;
    throw std::runtime_error("posix_spawn " + path + " failed");
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A complete buffered line is returned before anything more is read, without its newline. For
    // example, "a\nb" returns "a" and keeps "b".
    const auto nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string got = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return got;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // On time-out, a partial line with no newline stays in buffered_.
    if (left.count() <= 0 || stdoutFd_ < 0) return std::nullopt;
    pollfd p{stdoutFd_, POLLIN, 0};
    // A poll time-out or error loops back so the deadline is checked again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = read(stdoutFd_, buf, sizeof buf);
    // A read of zero bytes means end of output, so no further line can come.
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

bool ChildProcess::waitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative remainder is clamped to zero, so an already buffered line is still returned after
    // the deadline.
    const auto got = readLine(std::max(left, std::chrono::milliseconds(0)));
    if (!got) return false;
    // Any other line is discarded.
    if (*got == line) return true;
  }
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    // The do-while checks at least once, so a zero time-out still reaps a child that has already
    // ended. The check repeats every 5 ms.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// process_ is declared before ready_, so the child exists before the wait for its "ready" line
// starts.
XWindow::XWindow(const std::vector<std::string>& args)
    : process_(VEL_X_WINDOW, args, true), ready_(process_.waitForLine("ready", std::chrono::seconds(10))) {}

}  // namespace velmora::test
