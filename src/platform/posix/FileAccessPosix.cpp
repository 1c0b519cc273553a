#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace velmora {

namespace {

struct SplitPath {
  std::string directory;
  std::string name;
};

SplitPath splitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A handle on the directory itself, so that every later step names the same directory even if
// a path component above it is swapped meanwhile.
UniqueFd openDirectory(const std::string& directory) {
  return UniqueFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

FileReadResult readAt(int dirFd, const std::string& name) {
  FileReadResult result;
  // Looked at before it is opened: opening a FIFO or a device can block or act on the device.
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, 0) != 0) {
    result.error = errno;
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.opened = true;
    result.error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return result;
  }
  UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    result.error = errno;
    return result;
  }
  result.opened = true;
  // It may have been swapped for something else since it was looked at.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = EACCES;
    return result;
  }
  if (st.st_size > 0)
    result.data.reserve(std::min(static_cast<std::size_t>(st.st_size), kMaxFileReadBytes + 1));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      break;
    }
    result.data.append(buffer, static_cast<std::size_t>(n));
    if (result.data.size() > kMaxFileReadBytes) {
      result.data.resize(kMaxFileReadBytes);
      result.error = EFBIG;
      break;
    }
  }
  return result;
}

std::string randomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned> counter{0};
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    const auto mixed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL));
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

// Creates a new temporary file beside the target: never an existing file and never through a link.
UniqueFd createTemporary(int dirFd, const std::string& name, std::string& tempName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = "." + name + "." + randomSuffix();
    UniqueFd fd(::openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

int replaceAt(int dirFd, const SplitPath& path, std::string_view data) {
  std::string tempName;
  UniqueFd fd = createTemporary(dirFd, path.name, tempName);
  if (!fd) return errno;
  int error = 0;
  if (::fchmod(fd.get(), 0600) != 0) error = errno;
  if (error == 0) error = writeAll(fd.get(), data);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (error == 0 && ::close(fd.release()) != 0) error = errno;
  // The rename replaces whatever the name was, a link included, without following it.
  if (error == 0 && ::renameat(dirFd, tempName.c_str(), dirFd, path.name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(dirFd, tempName.c_str(), 0);
    return error;
  }
  // The rename itself is only durable once the directory is flushed; a failure here loses nothing.
  UniqueFd directory(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
  return 0;
}

void sleepMs(int ms) {
  timespec ts{0, static_cast<long>(ms) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Takes the directory's update lock, waiting a bounded time for another holder. Returns 0 or an
// errno; a file system without locks gives 0 with no lock held.
int lockDirectory(int dirFd, UniqueFd& lock) {
  lock = UniqueFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A directory that may be searched but not read still takes the update, unlocked.
  if (!lock) return errno == EACCES ? 0 : errno;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileUpdateWaitMs);
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) {
      lock.reset();
      return 0;
    }
    if (error != EWOULDBLOCK) return error;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    sleepMs(10);
  }
}

}  // namespace

FileReadResult readWholeFile(std::string_view path) {
  const SplitPath split = splitPath(nativePath(path));
  UniqueFd dirFd = openDirectory(split.directory);
  if (!dirFd) {
    FileReadResult result;
    result.error = errno;
    return result;
  }
  return readAt(dirFd.get(), split.name);
}

int replaceFileAtomically(std::string_view path, std::string_view data) {
  const SplitPath split = splitPath(nativePath(path));
  UniqueFd dirFd = openDirectory(split.directory);
  if (!dirFd) return errno;
  return replaceAt(dirFd.get(), split, data);
}

int updateFileLocked(std::string_view path,
                     const std::function<std::optional<std::string>(const FileReadResult&)>& update) {
  const SplitPath split = splitPath(nativePath(path));
  UniqueFd dirFd = openDirectory(split.directory);
  if (!dirFd) return errno;
  UniqueFd lock;
  if (const int error = lockDirectory(dirFd.get(), lock); error != 0) return error;
  const std::optional<std::string> updated = update(readAt(dirFd.get(), split.name));
  if (!updated) return 0;
  return replaceAt(dirFd.get(), split, *updated);
}

bool parentDirectoryExists(std::string_view path) {
  const std::string native = nativePath(path);
  struct stat st {};
  return ::stat(splitPath(native).directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace velmora
