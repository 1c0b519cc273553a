/*
 * The POSIX side of the error and descriptor helpers: SysError pairs an errno with the name of the
 * call that failed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

namespace velmora {

std::string SysError::message() const { return std::string(call) + ": " + std::strerror(code); }

SysError lastSysError(const char* call) noexcept { return {errno, call}; }

void FdTraits::close(int fd) noexcept { ::close(fd); }

// On success, error is cleared; on failure, both ends come back empty.
Pipe makePipe(SysError& error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = lastSysError("pipe2");
    return {};
  }
  error = {};
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace velmora
