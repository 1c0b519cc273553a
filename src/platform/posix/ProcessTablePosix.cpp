#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/ProcessTable.h"

namespace velmora {

namespace {

constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;
constexpr int kExecSettleTries = 20;

// Reads a small /proc file through a directory descriptor; empty when it cannot be read.
std::string readAt(int dirFd, const char* name) {
  UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxProcFileBytes) break;
  }
  return text;
}

// True while the process behind the pidfd has not exited (a pidfd turns readable at the exit).
bool alive(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  int r = 0;
  do r = ::poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  return r == 0;
}

// Reads the entry of one process through its /proc directory. The pidfd must already name the
// process: when it is still alive after the reads, the fields were its own, as an id is only
// given again once its process is gone. Empty pid when the process is not one to end.
ProcessEntry readEntry(int procFd, int pid, UniqueFd pidfd) {
  ProcessEntry entry;
  const std::string name = std::to_string(pid);
  UniqueFd dirFd(::openat(procFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd || !pidfd) return entry;
  // Kernel threads and zombies are no programs to end.
  const std::string stat = readAt(dirFd.get(), "stat");
  if (stat.empty() || parseStatState(stat) == 'Z' || (parseStatFlags(stat) & kKernelThreadFlag) != 0) return entry;
  // Only the caller's own user: another user's process is never ours to end, whatever its name.
  const auto uids = parseStatusUids(readAt(dirFd.get(), "status"));
  const unsigned long self = ::geteuid();
  if (!uids || (*uids)[0] != self || (*uids)[1] != self) return entry;
  // Empty for a moment while the process is in the middle of an exec (its short name is already
  // the new one): the arguments that confirm the name are worth a short wait.
  std::vector<std::string> fields = parseCmdlineFields(readAt(dirFd.get(), "cmdline"), 3);
  for (int tries = 0; fields.empty() && tries < kExecSettleTries && alive(pidfd.get()); ++tries) {
    ::usleep(1000);
    fields = parseCmdlineFields(readAt(dirFd.get(), "cmdline"), 3);
  }
  if (!fields.empty()) {
    entry.argv0 = std::move(fields.front());
    entry.arguments.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  }
  entry.comm = readAt(dirFd.get(), "comm");
  if (!entry.comm.empty() && entry.comm.back() == '\n') entry.comm.pop_back();
  char link[4096];
  ssize_t n = ::readlinkat(dirFd.get(), "exe", link, sizeof link);
  if (n > 0) entry.exePath.assign(link, static_cast<std::size_t>(n));
  if (!alive(pidfd.get())) return ProcessEntry{};
  entry.pid = pid;
  entry.pidfd = std::move(pidfd);
  return entry;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

UniqueFd openPidfd(int pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

}  // namespace

std::vector<ProcessEntry> snapshotProcesses() {
  std::vector<ProcessEntry> entries;
  std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
  if (!proc) return entries;
  const int self = static_cast<int>(::getpid());
  while (dirent* e = ::readdir(proc.get())) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || pid > 0x3fffffff || *end != '\0' || pid == self) continue;
    // Taken before the fields are read, so that what is read and what is signalled are one process.
    UniqueFd pidfd = openPidfd(static_cast<int>(pid));
    if (!pidfd) continue;
    ProcessEntry entry = readEntry(::dirfd(proc.get()), static_cast<int>(pid), std::move(pidfd));
    if (entry.pid != 0) entries.push_back(std::move(entry));
  }
  return entries;
}

bool killProcess(const ProcessEntry& entry, const std::function<bool(const ProcessEntry&)>& matches) noexcept {
  if (entry.pid <= 0 || !entry.pidfd) return false;
  try {
    // The process may have run another program since the snapshot: it must still be one to end.
    UniqueFd pidfd(::fcntl(entry.pidfd.get(), F_DUPFD_CLOEXEC, 0));
    UniqueFd procFd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!procFd) return false;
    const ProcessEntry now = readEntry(procFd.get(), entry.pid, std::move(pidfd));
    if (now.pid != entry.pid || !matches(now)) return false;
    return ::syscall(SYS_pidfd_send_signal, entry.pidfd.get(), SIGKILL, nullptr, 0) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace velmora
