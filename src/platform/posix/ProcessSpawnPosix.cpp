/*
 * Starts and watches a console child on POSIX. createPipes must run before start, which spawns the
 * program in a session of its own with an empty signal mask and default dispositions, one pipe end
 * as its standard input and the other pipe's write end as both its standard output and error. The
 * parent reads output without blocking, waits on a WakeEvent eventfd, the output pipe and a pidfd
 * together in waitForActivity, collects the status with sample, or kills the child and its session
 * in terminate. Exit statuses map to Windows-like codes; programExists searches PATH for a bare
 * name.
 */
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

// Leaves -1 behind, so closing the same field twice does nothing.
void closeFd(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Anything that is not a directory counts, devices and FIFOs included; links are followed.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Exit status 3 gives 3, death by SIGTERM (15) gives 143, by SIGKILL 0; any other status gives 0.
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
    // One write end serves as both descriptor 1 and 2, so output and errors interleave in one
    // pipe.
    posix_spawn_file_actions_adddup2(&actions_, stdinFd, 0);
    posix_spawn_file_actions_adddup2(&actions_, stdoutFd, 1);
    posix_spawn_file_actions_adddup2(&actions_, stdoutFd, 2);
    // Descriptors of other threads that are not close-on-exec must not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Resets signals 1 to 31 except the two that cannot be caught, so a signal the parent ignores
    // is not ignored in the child.
    for (int sig = 1; sig < 32; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    // SETSID makes the child lead its own session and process group, which lets terminate kill the
    // whole group through -pid.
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
  // A name with a slash is checked as given; only a bare name searches PATH, the same split start
  // uses to choose posix_spawnp.
  if (posixPath.find('/') != std::string::npos) return isRegularFile(posixPath);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    // An empty entry means the current directory: PATH ":/bin" tries ./name, then /bin/name.
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(posixPath);
    if (isRegularFile(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

WakeEvent::WakeEvent() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Throws rather than keep a dead handle, so a constructed WakeEvent always owns an eventfd.
  if (handle_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeEvent::~WakeEvent() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void WakeEvent::signal() noexcept {
  std::uint64_t one = 1;
  // A full counter already wakes the reader, so a failed write loses nothing.
  [[maybe_unused]] auto n = ::write(static_cast<int>(handle_), &one, sizeof one);
}

// reaped is set once the status has been collected or the child was killed; from then on sample
// returns exitCode without waiting, and pidfd is -1 where pidfd_open failed.
struct ConsoleChild::Native {
  int inRead = -1;
  int inWrite = -1;
  int outRead = -1;
  int outWrite = -1;
  int pid = -1;
  int pidfd = -1;
  bool reaped = false;
  std::uint32_t exitCode = 0;
};

ConsoleChild::ConsoleChild() : native_(std::make_unique<Native>()) {}

bool ConsoleChild::started() const { return native_->pid > 0; }

int ConsoleChild::pid() const { return native_->pid; }

bool ConsoleChild::ended() const { return native_->reaped; }

int ConsoleChild::startCommandLine(std::string_view commandLine, const ChildStartup&) {
  // A new console is always a session of the child's own here; no window is made.
  return start(splitCommandLine(commandLine, programExists));
}

// Kills and reaps a running child before closing its descriptors, so no child outlives the object
// or is left a zombie.
ConsoleChild::~ConsoleChild() {
  Native& native = *native_;
  terminate();
  closeFd(native.pidfd);
  closePipes();
}

int ConsoleChild::createPipes() {
  Native& native = *native_;
  int in[2];
  // Close-on-exec ends reach the child only through the dup2 actions, whose copies do not carry
  // that flag.
  if (::pipe2(in, O_CLOEXEC) != 0) return errno;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    int error = errno;
    ::close(in[0]);
    ::close(in[1]);
    return error;
  }
  native.inRead = in[0];
  native.inWrite = in[1];
  native.outRead = out[0];
  native.outWrite = out[1];
  ::fcntl(native.outRead, F_SETFL, ::fcntl(native.outRead, F_GETFL) | O_NONBLOCK);
  return 0;
}

int ConsoleChild::start(const std::vector<std::string>& argv) {
  Native& native = *native_;
  if (argv.empty() || argv[0].empty()) return ENOENT;
  // Without createPipes first the child's ends are missing and start gives EBADF.
  if (native.inRead < 0 || native.outWrite < 0) return EBADF;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnSettings settings(native.inRead, native.outWrite);
  pid_t pid = -1;
  int rc = argv[0].find('/') == std::string::npos
               ? ::posix_spawnp(&pid, args[0], settings.actions(), settings.attr(), args.data(), environ)
               : ::posix_spawn(&pid, args[0], settings.actions(), settings.attr(), args.data(), environ);
  // posix_spawn returns the error number itself rather than -1 with errno.
  if (rc != 0) return rc;
  native.pid = pid;
  native.reaped = false;
  // The pidfd lets waitForActivity wake on the child's exit and lets terminate signal exactly this
  // process; on failure it stays -1 and the pid is used.
  native.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (native.pidfd >= 0) ::fcntl(native.pidfd, F_SETFD, FD_CLOEXEC);
  return 0;
}

std::optional<std::uint32_t> ConsoleChild::sample() {
  Native& native = *native_;
  if (native.pid <= 0) return std::nullopt;
  if (native.reaped) return native.exitCode;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(native.pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // Zero: still running.
  if (r == 0) return std::nullopt;
  // ECHILD: someone else reaped it (SIGCHLD ignored); it has ended all the same.
  native.exitCode = r == native.pid ? exitCodeOf(status) : 0;
  native.reaped = true;
  return native.exitCode;
}

std::size_t ConsoleChild::bytesWaiting() const {
  Native& native = *native_;
  int n = 0;
  if (native.outRead < 0 || ::ioctl(native.outRead, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

std::size_t ConsoleChild::read(char* buffer, std::size_t size) {
  Native& native = *native_;
  // Returns 0 for no output waiting, end of output and a read error alike.
  if (native.outRead < 0 || size == 0) return 0;
  for (;;) {
    ssize_t n = ::read(native.outRead, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

// Returns true only when the wake event fired, draining its counter so the next wait blocks again;
// output, the child's exit or a timeout give false.
bool ConsoleChild::waitForActivity(const WakeEvent& wake, int timeoutMs) {
  Native& native = *native_;
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {static_cast<int>(wake.nativeHandle()), POLLIN, 0};
  if (native.outRead >= 0) fds[count++] = {native.outRead, POLLIN, 0};
  if (native.pidfd >= 0 && !native.reaped) fds[count++] = {native.pidfd, POLLIN, 0};
  int r;
  do {
    r = ::poll(fds, count, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0 || !(fds[0].revents & POLLIN)) return false;
  std::uint64_t value = 0;
  [[maybe_unused]] auto n = ::read(static_cast<int>(wake.nativeHandle()), &value, sizeof value);
  return true;
}

void ConsoleChild::terminate() noexcept {
  Native& native = *native_;
  // Not started or already reaped: the pid may already name another process, so nothing is sent.
  if (native.pid <= 0 || native.reaped) return;
  if (native.pidfd < 0 || ::syscall(SYS_pidfd_send_signal, native.pidfd, SIGKILL, nullptr, 0) != 0) ::kill(native.pid, SIGKILL);
  // What the child started in its own session goes with it.
  ::kill(-native.pid, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    // After SIGKILL this blocking wait ends promptly; a failed wait, the child reaped elsewhere,
    // still marks it reaped.
    r = ::waitpid(native.pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  native.reaped = true;
  native.exitCode = 0;
}

// Closes the child's ends too; calling it again does nothing since each field is left at -1.
void ConsoleChild::closePipes() noexcept {
  Native& native = *native_;
  closeFd(native.inRead);
  closeFd(native.outWrite);
  closeFd(native.outRead);
  closeFd(native.inWrite);
}

}  // namespace velmora
