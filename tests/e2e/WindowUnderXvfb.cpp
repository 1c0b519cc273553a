/*
 * Starts helper programs, a private X server and shell commands for the window tests, and reads
 * the lamp's colour from a screenshot. Child launches a program with posix_spawnp in a session of
 * its own, with stdin from /dev/null and stdout and stderr sent to a file, and its destructor
 * stops and reaps it. startXvfb gives a Child one end of a pipe as descriptor 9 and reads the
 * display number from the other end. commandOutput runs a command through popen, and lampIs uses
 * it to crop the screenshot with convert and compare the raw RGB bytes.
 */
#include "WindowUnderXvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <thread>

extern char** environ;

namespace velmora::test {

using namespace std::chrono_literals;

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& dir,
             const std::string& output, int passFd) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);  // the first of a name wins
  std::vector<char*> env;
  // env holds pointers into envText's strings, so envText must stay alive until posix_spawnp has
  // returned.
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so this dup comes after the open that put the output file on
  // descriptor 1; stderr then shares that file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // dup2 clears close-on-exec on the new descriptor 9, so it survives exec even though the pipe
  // was made O_CLOEXEC; the original passFd still closes.
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 9);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new session keeps signals sent to the test's terminal process group away from the child.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // posix_spawnp searches PATH, which is how a bare "Xvfb" is found; on failure pid_ stays -1 and
  // the destructor does nothing.
  if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), env.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // Skipping a reaped child avoids signalling a pid the system may already have reused.
  if (pid_ <= 0 || exited_) return;
  ::kill(pid_, SIGTERM);
  if (!waitExit(3s)) {
    ::kill(pid_, SIGKILL);
    waitExit(3s);
  }
}

// Polls every 20 ms; exited_ latches, so later calls return true without calling waitpid on a
// reaped pid again.
bool Child::waitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) exited_ = true;
    else if (std::chrono::steady_clock::now() >= deadline) return false;
    else std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string startXvfb(const std::string& log, std::unique_ptr<Child>& xvfb) {
  // Xvfb picks a free display and writes its number to descriptor 9.
  int fds[2];
  // O_CLOEXEC keeps both raw pipe ends out of Xvfb; it receives only the dup on descriptor 9.
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  xvfb = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", "9", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
      std::vector<std::string>{}, "", log, fds[1]);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char ch;
  while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
  ::close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

bool lampIs(const std::string& shot, int r, int g, int b) {
  const std::string raw = commandOutput("convert " + shot + " -crop " + std::to_string(kLampSize - 6) + "x" +
                                        std::to_string(kLampSize - 6) + "+" + std::to_string(kLampX + 3) + "+" +
                                        std::to_string(kLampY + 3) + " +repage -depth 8 rgb:-");
  // The crop is a 9 x 9 square set 3 px inside the lamp's frame, so 9 * 9 * 3 = 243 bytes are
  // expected; a failed or partial convert gives a different size.
  if (raw.size() != static_cast<std::size_t>((kLampSize - 6) * (kLampSize - 6) * 3)) return false;
  for (std::size_t i = 0; i < raw.size(); i += 3)
    if (static_cast<unsigned char>(raw[i]) != r || static_cast<unsigned char>(raw[i + 1]) != g ||
        static_cast<unsigned char>(raw[i + 2]) != b)
      return false;
  return true;
}

}  // namespace velmora::test
