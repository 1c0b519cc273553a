/*
 * Takes a non-blocking exclusive flock on a lock file named after the mutex; a second process
 * asking for the same name fails at once instead of waiting.
 */
#include "gui/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmora {

bool acquireInstanceLock(const std::string& mutexName) {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtimeDir != nullptr && *runtimeDir != '\0' ? runtimeDir : "/tmp";
  const std::string path = dir + "/" + mutexName + ".lock";
  // O_CLOEXEC keeps started programs from inheriting the descriptor and holding the lock after
  // this process ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  return true;
}

}  // namespace velmora
