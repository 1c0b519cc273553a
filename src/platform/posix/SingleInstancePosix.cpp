#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/UniqueFd.h"

namespace velmora {

namespace {

InstanceLock failed(std::string path, std::string reason) {
  return {InstanceLockState::Failed, std::move(path), std::move(reason)};
}

// Empty when the directory is the user's own and closed to everyone else; else why not.
std::string whyNotPrivate(const std::string& directory, UniqueFd* handle = nullptr) {
  // Not through a link: the directory itself must be checked, not wherever a link points.
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::strerror(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::strerror(errno);
  if (st.st_uid != ::geteuid()) return "the directory belongs to another user";
  if ((st.st_mode & 077) != 0) return "other users may enter the directory";
  if (handle != nullptr) *handle = std::move(fd);
  return {};
}

std::string homeDirectory() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return {};
  return found->pw_dir;
}

}  // namespace

InstanceLock privateLockDirectory() {
  // The runtime directory may be inherited from another user (as under sudo): checked, not trusted.
  std::vector<std::string> candidates;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    candidates.emplace_back(runtime);
  candidates.push_back("/run/user/" + std::to_string(::geteuid()));
  for (const std::string& candidate : candidates)
    if (whyNotPrivate(candidate).empty()) return {InstanceLockState::Acquired, candidate, {}};

  const std::string home = homeDirectory();
  if (home.empty()) return failed("~/.cache/velmora", "the user has no home directory");
  const std::string cache = home + "/.cache";
  const std::string directory = cache + "/velmora";
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return failed(cache, std::strerror(errno));
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return failed(directory, std::strerror(errno));
  if (std::string why = whyNotPrivate(directory); !why.empty()) return failed(directory, why);
  return {InstanceLockState::Acquired, directory, {}};
}

InstanceLock acquireSingleInstance(std::string_view mutexName) {
  InstanceLock directory = privateLockDirectory();
  if (directory.state == InstanceLockState::Failed) return directory;
  return acquireSingleInstance(mutexName, directory.path);
}

InstanceLock acquireSingleInstance(std::string_view mutexName, const std::string& lockDirectory) {
  UniqueFd dirFd;
  if (std::string why = whyNotPrivate(lockDirectory, &dirFd); !why.empty()) return failed(lockDirectory, why);
  const std::string name = std::string(mutexName) + ".lock";
  const std::string path = lockDirectory + "/" + name;
  // Close-on-exec, so that the programs the client starts never hold the lock after it ends.
  UniqueFd fd(::openat(dirFd.get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd) return failed(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return failed(path, "the lock is not a regular file");
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return {InstanceLockState::HeldByAnother, path, {}};
    return failed(path, std::strerror(errno));
  }
  // Never closed on purpose: the lock lives as long as the process.
  fd.release();
  return {InstanceLockState::Acquired, path, {}};
}

}  // namespace velmora
