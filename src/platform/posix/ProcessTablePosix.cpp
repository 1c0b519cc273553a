#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ProcessTable.h"

namespace velmora {

namespace {

constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

// Reads a small /proc file through a directory descriptor; empty when it cannot be read.
std::string readAt(int dirFd, const char* name) {
  int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > 64 * 1024) break;
  }
  ::close(fd);
  return text;
}

}  // namespace

std::vector<ProcessEntry> snapshotProcesses() {
  std::vector<ProcessEntry> entries;
  DIR* proc = ::opendir("/proc");
  if (!proc) return entries;
  const int self = static_cast<int>(::getpid());
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    int dirFd = ::openat(::dirfd(proc), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) continue;
    // Kernel threads and zombies are no programs to end.
    std::string stat = readAt(dirFd, "stat");
    if (stat.empty() || parseStatState(stat) == 'Z' || (parseStatFlags(stat) & kKernelThreadFlag) != 0) {
      ::close(dirFd);
      continue;
    }
    ProcessEntry entry;
    entry.pid = static_cast<int>(pid);
    // Empty while the process is in the middle of an exec; its short name is already the new one.
    entry.argv0 = parseArgv0(readAt(dirFd, "cmdline"));
    entry.comm = readAt(dirFd, "comm");
    if (!entry.comm.empty() && entry.comm.back() == '\n') entry.comm.pop_back();
    char link[4096];
    ssize_t n = ::readlinkat(dirFd, "exe", link, sizeof link);
    if (n > 0) entry.exePath.assign(link, static_cast<std::size_t>(n));
    ::close(dirFd);
    entries.push_back(std::move(entry));
  }
  ::closedir(proc);
  return entries;
}

bool killProcess(int pid) noexcept {
  if (pid <= 0) return false;
  // Once open, the descriptor names this process even if its id is given to another later.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return ::kill(pid, SIGKILL) == 0;
  bool sent = ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
  ::close(pidfd);
  return sent;
}

}  // namespace velmora
