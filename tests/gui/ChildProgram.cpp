/*
 * Runs a program with the inherited environment plus overrides, collects its stderr through a pipe
 * into output_, and lets tests wait for text or for exit. readSome is the only reader, and
 * waitForOutput and waitForExit drive it. running() reaps with WNOHANG, and signal and kill check
 * it first, so a reaped pid is never signalled.
 */
#include "ChildProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::test {

ChildProgram::ChildProgram(const std::string& path, const std::map<std::string, std::string>& extraEnv,
                           const std::vector<std::string>& args) {
  // Using a map lets extraEnv replace inherited values of the same name, and the entries come out
  // sorted by name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : extraEnv) env[k] = v;
  std::vector<std::string> entries;
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stderr is redirected; the close-on-exec originals vanish in the child, so its only copy
  // of the write end is descriptor 2.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // posix_spawn does no PATH search, so path must name the file itself.
  const int rc = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  stderrFd_ = fds[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("posix_spawn " + path);
  }
}

ChildProgram::~ChildProgram() {
  kill();
  if (stderrFd_ >= 0) ::close(stderrFd_);
}

// Reads at most 4096 bytes per call and returns false on a timeout, an error or end of file.
bool ChildProgram::readSome(int timeoutMs) {
  pollfd p{stderrFd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  const ssize_t n = ::read(stderrFd_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool ChildProgram::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // If nothing arrived and the child has ended, one last check over everything collected decides
    // the result.
    if (!readSome(static_cast<int>(left.count())) && !running()) return output_.find(text) != std::string::npos;
  }
  return true;
}

bool ChildProgram::running() {
  if (reaped_ || pid_ <= 0) return false;
  const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) reaped_ = true;
  return !reaped_;
}

int ChildProgram::waitForExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= end) return -1;
    if (!readSome(20)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A zero timeout drains stderr that was still buffered when the child was reaped.
  while (readSome(0)) {
  }
  // Returns -1 both when the deadline passes and when a signal ended the child.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void ChildProgram::signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

void ChildProgram::kill() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
  reaped_ = true;
}

}  // namespace velmora::test
