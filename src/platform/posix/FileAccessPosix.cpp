#include "platform/FileAccess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/Paths.h"

namespace velmora {

namespace {

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

// The file the write must replace: a symbolic link is replaced at its target, so that a linked
// settings file stays linked.
std::string replacementTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (resolved) return resolved.get();
  }
  return path;
}

}  // namespace

FileReadResult readWholeFile(std::string_view path) {
  FileReadResult result;
  const std::string native = nativePath(path);
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  FdCloser closer(fd);
  result.opened = true;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    result.data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      break;
    }
    result.data.append(buffer, static_cast<std::size_t>(n));
  }
  return result;
}

int replaceFileAtomically(std::string_view path, std::string_view data) {
  const std::string target = replacementTarget(nativePath(path));
  const std::string directory = directoryOf(target);
  std::string temp = directory + "/." + fileNameOf(target) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  FdCloser closer(fd);
  int error = 0;
  if (::fchmod(fd, 0600) != 0) error = errno;
  if (error == 0) error = writeAll(fd, data);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0 && ::close(closer.release()) != 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  // The rename itself is only durable once the directory is flushed; a failure here loses nothing.
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

bool parentDirectoryExists(std::string_view path) {
  const std::string native = nativePath(path);
  struct stat st {};
  return ::stat(directoryOf(native).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace velmora
