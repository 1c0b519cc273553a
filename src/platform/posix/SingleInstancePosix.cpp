#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora {

bool acquireSingleInstance(std::string_view mutexName) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return acquireSingleInstance(mutexName, runtime);
  // /tmp is shared by all users, and the guard is per user as the mutex is per session.
  return acquireSingleInstance(std::string(mutexName) + "-" + std::to_string(::getuid()), "/tmp");
}

bool acquireSingleInstance(std::string_view mutexName, const std::string& lockDirectory) {
  const std::string path = lockDirectory + "/" + std::string(mutexName) + ".lock";
  // Close-on-exec, so that the programs the client starts never hold the lock after it ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The descriptor stays open on purpose: the lock lives as long as the process.
  return true;
}

}  // namespace velmora
