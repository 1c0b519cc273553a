/*
 * Runs a system program with a cleaned spawn state and collects its combined output under a time
 * limit. findSystemProgram picks the binary from fixed system directories, initCleanSessionSpawn
 * gives the child default signals, an empty mask and a session of its own, and runCommand wires up
 * stdin and one pipe shared by stdout and stderr, feeds the input, reads until end of output or
 * the deadline, then reaps the child. describe turns an argument vector and its CommandResult into
 * one log text.
 */
#include "platform/RunCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"
#include "platform/posix/SpawnAttributesPosix.h"

namespace velmora {

// The new session makes the child lead a process group whose id is its pid, which is what lets
// runCommand's kill of -pid reach that group at the timeout.
void initCleanSessionSpawn(posix_spawnattr_t& attr) {
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
}

std::vector<std::string> minimalEnvironment() { return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"}; }

std::string findSystemProgram(const std::string& name) {
  // A name holding a slash is taken as a path unchecked; otherwise the first regular file with any
  // execute bit wins, in the order of the four directories.
  if (name.find('/') != std::string::npos) return name;
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    const std::string path = std::string(dir) + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) return path;
  }
  return {};
}

extern "C" char** environ;

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds limit, const std::vector<std::string>* environment) {
  CommandResult result;
  const std::string program = argv.empty() ? std::string() : findSystemProgram(argv[0]);
  if (program.empty()) {
    result.startError = ENOENT;
    return result;
  }
  // Both pipes are close-on-exec; the dup2 file actions still give their ends to the child as 0, 1
  // and 2, since dup2 clears that flag on the copy.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  UniqueFd inRead(in[0]), inWrite(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  UniqueFd outRead(out[0]), outWrite(out[1]);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The resolved path replaces the first argument, so the child sees its full path as argv[0].
  args[0] = const_cast<char*>(program.c_str());
  args.push_back(nullptr);
  std::vector<char*> env;
  if (environment != nullptr) {
    for (const std::string& e : *environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 2);
  posix_spawnattr_t attr;
  initCleanSessionSpawn(attr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environment ? env.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.startError = rc;
    return result;
  }
  // The parent's copies of the child's ends must close here, or the read below never sees end of
  // output and the child never sees end of input.
  inRead.reset();
  outWrite.reset();
  if (!input.empty()) {
    [[maybe_unused]] const ssize_t n = ::write(inWrite.get(), input.data(), input.size());
  }
  inWrite.reset();

  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Both the group and the pid itself are killed; the loop then ends and waitpid below reaps the
    // child.
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{outRead.get(), POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    const ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
    if (n <= 0) break;  // end of output: every writer has gone
    // Output past 64 KiB is read and dropped so the child never blocks on a full pipe; the size is
    // checked before appending, so up to one buffer more may be kept.
    if (result.output.size() < 65536) result.output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  // Output ends before the exit when a daemonising child keeps a copy of the pipe no longer.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports 128 plus its number, e.g. 137 after the SIGKILL of a
  // timeout.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string describe(const std::vector<std::string>& argv, const CommandResult& result) {
  std::string text;
  // Arguments are joined with single spaces, unquoted; the text always ends in a newline.
  for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
  if (result.startError != 0)
    text += ": could not start (" + std::string(std::strerror(result.startError)) + ")";
  else if (result.timedOut)
    text += ": no end within the time limit, killed";
  else
    text += result.status == 0 ? ": done (status 0)" : ": failed (status " + std::to_string(result.status) + ")";
  if (!result.output.empty()) {
    text += "\n" + result.output;
    if (text.back() != '\n') text += "\n";
  } else {
    text += "\n";
  }
  return text;
}

}  // namespace velmora
