#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/ProcessSpawn.h"

extern char** environ;

namespace velmora {

namespace {

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::uint32_t exitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    // A killed process reports 0, as a terminated one does on Windows.
    return sig == SIGKILL ? 0U : 128U + static_cast<std::uint32_t>(sig);
  }
  return 0;
}

class SpawnSettings {
 public:
  SpawnSettings(int stdinFd, int stdoutFd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_adddup2(&actions_, stdinFd, 0);
    posix_spawn_file_actions_adddup2(&actions_, stdoutFd, 1);
    posix_spawn_file_actions_adddup2(&actions_, stdoutFd, 2);
    // Descriptors of other threads that are not close-on-exec must not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig = 1; sig < 32; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

bool programExists(const std::string& posixPath) {
  if (posixPath.empty()) return false;
  if (posixPath.find('/') != std::string::npos) return isRegularFile(posixPath);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(posixPath);
    if (isRegularFile(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void WakeEvent::signal() noexcept {
  std::uint64_t one = 1;
  // A full counter already wakes the reader, so a failed write loses nothing.
  [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
}

ConsoleChild::~ConsoleChild() { terminate(); }

SysError ConsoleChild::createPipes() {
  SysError error;
  Pipe in = makePipe(error);
  if (error) return error;
  Pipe out = makePipe(error);
  if (error) return error;
  inRead_ = std::move(in.readEnd);
  inWrite_ = std::move(in.writeEnd);
  outRead_ = std::move(out.readEnd);
  outWrite_ = std::move(out.writeEnd);
  ::fcntl(outRead_.get(), F_SETFL, ::fcntl(outRead_.get(), F_GETFL) | O_NONBLOCK);
  return {};
}

SysError ConsoleChild::start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return sysError("posix_spawn", ENOENT);
  if (!inRead_ || !outWrite_) return sysError("posix_spawn", EBADF);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnSettings settings(inRead_.get(), outWrite_.get());
  pid_t pid = -1;
  int rc = argv[0].find('/') == std::string::npos
               ? ::posix_spawnp(&pid, args[0], settings.actions(), settings.attr(), args.data(), environ)
               : ::posix_spawn(&pid, args[0], settings.actions(), settings.attr(), args.data(), environ);
  if (rc != 0) return sysError("posix_spawn", rc);
  pid_ = pid;
  reaped_ = false;
  // Without a pidfd (older kernels) the child is still sampled and killed by its id.
  pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd_) ::fcntl(pidfd_.get(), F_SETFD, FD_CLOEXEC);
  return {};
}

std::optional<std::uint32_t> ConsoleChild::sample() {
  if (pid_ <= 0) return std::nullopt;
  if (reaped_) return exitCode_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  // ECHILD: someone else reaped it (SIGCHLD ignored); it has ended all the same.
  exitCode_ = r == pid_ ? exitCodeOf(status) : 0;
  reaped_ = true;
  return exitCode_;
}

std::size_t ConsoleChild::bytesWaiting() const {
  int n = 0;
  if (!outRead_ || ::ioctl(outRead_.get(), FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

std::size_t ConsoleChild::read(char* buffer, std::size_t size) {
  if (!outRead_ || size == 0) return 0;
  for (;;) {
    ssize_t n = ::read(outRead_.get(), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

bool ConsoleChild::waitForActivity(const WakeEvent& wake, int timeoutMs) {
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {wake.fd(), POLLIN, 0};
  if (outRead_) fds[count++] = {outRead_.get(), POLLIN, 0};
  if (pidfd_ && !reaped_) fds[count++] = {pidfd_.get(), POLLIN, 0};
  int r;
  do {
    r = ::poll(fds, count, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0 || !(fds[0].revents & POLLIN)) return false;
  std::uint64_t value = 0;
  [[maybe_unused]] auto n = ::read(wake.fd(), &value, sizeof value);
  return true;
}

void ConsoleChild::terminate() noexcept {
  if (pid_ <= 0 || reaped_) return;
  if (!pidfd_ || ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0) != 0) ::kill(pid_, SIGKILL);
  // What the child started in its own session goes with it.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  exitCode_ = 0;
}

void ConsoleChild::closePipes() noexcept {
  inRead_.reset();
  outWrite_.reset();
  outRead_.reset();
  inWrite_.reset();
}

}  // namespace velmora
