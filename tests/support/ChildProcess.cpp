/*
 * Starts a program with posix_spawn, optionally with its standard output or standard error on a
 * pipe, and gathers that pipe into output_, which the line and text waits search. readSome is the
 * only reader: one poll, then at most 4096 bytes appended. readLine moves lineStart_ past each
 * line it hands out, while waitForOutput always searches the whole buffer. running, waitForExit
 * and kill reap the child through waitpid and record it in reaped_, so later calls do not wait on
 * the id again.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/WaitUntil.h"

extern char** environ;

namespace velmora::test {

namespace {

// Copies environ into a map keyed by name, so an extra value replaces a same-named one; entries
// without '=' are dropped, and the result comes out sorted by name.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> entries;
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  return entries;
}

// The pointers point into `strings`, which must stay unchanged while they are used; the trailing
// null ends the list as argv and envp require.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args, ChildOptions options) {
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = pointersTo(all);
  std::vector<std::string> envStrings = environmentWith(options.extraEnv);
  std::vector<char*> envp = pointersTo(envStrings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (options.capture != ChildOptions::Capture::kNone) {
    // Both ends close in the child on exec; the dup2 copy onto the target does not carry the flag,
    // so in the child only that stream stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    const int target = options.capture == ChildOptions::Capture::kStdout ? STDOUT_FILENO : STDERR_FILENO;
    posix_spawn_file_actions_adddup2(&actions, fds[1], target);
  }
  const int rc = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end, so once the child ends a read returns 0 (end of output)
  // instead of blocking.
  if (fds[1] >= 0) ::close(fds[1]);
  fd_ = fds[0];
  if (rc != 0) {
    pid_ = -1;
    // A throwing constructor gets no destructor call, so the read end is closed here.
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("posix_spawn " + path + " failed");
  }
}

ChildProcess::~ChildProcess() {
  kill();
  if (fd_ >= 0) ::close(fd_);
}

// False when there is no pipe, on end of output, on time-out or on a poll error; a read of 0 or an
// error sets eof_ for good.
bool ChildProcess::readSome(int timeoutMs) {
  if (fd_ < 0 || eof_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const Deadline deadline(timeout);
  for (;;) {
    // With output_ "ready\nab" and lineStart_ 0, this returns "ready" and sets lineStart_ to 6;
    // "ab" waits for its newline, and unterminated text at end of output is never returned.
    const auto nl = output_.find('\n', lineStart_);
    if (nl != std::string::npos) {
      std::string line = output_.substr(lineStart_, nl - lineStart_);
      lineStart_ = nl + 1;
      return line;
    }
    if (deadline.expired() || eof_ || fd_ < 0) return std::nullopt;
    readSome(deadline.leftMs());
  }
}

bool ChildProcess::waitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  const Deadline deadline(timeout);
  for (;;) {
    // One deadline for all lines, so a stream of unmatching lines cannot stretch the total wait.
    const auto got = readLine(deadline.left());
    if (!got) return false;
    if (*got == line) return true;
  }
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const Deadline deadline(timeout);
  while (output_.find(text) == std::string::npos) {
    if (deadline.expired() || eof_ || fd_ < 0) return false;
    readSome(deadline.leftMs());
  }
  return true;
}

bool ChildProcess::running() {
  if (reaped_ || pid_ <= 0) return false;
  // status_ is filled only by the call that reaps.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  const bool ended = waitUntil([this] {
    // The pipe is drained before exit is checked, so a child blocked on a full pipe can finish;
    // the check repeats every 5 ms.
    if (!readSome(0)) return !running();
    return false;
  }, timeout, std::chrono::milliseconds(5));
  while (readSome(0)) {
  }
  return ended;
}

int ChildProcess::exitCodeWithin(std::chrono::milliseconds timeout) {
  if (!waitForExit(timeout)) return -1;
  // Death by a signal gives -1, like a time-out.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void ChildProcess::signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

void ChildProcess::kill() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
  // The blocking waitpid after SIGKILL means the child is reaped before kill returns.
  reaped_ = true;
}

}  // namespace velmora::test
