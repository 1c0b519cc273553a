#pragma once
// The one shape of a system error at the platform boundary: the error number the failing call
// left (errno, always positive; 0 means success) and the name of that call. Functions of the
// platform layer return it (or take it as their last parameter beside a value they return)
// instead of raising; the layers above turn it into their own exceptions and texts.
// Expected outcomes are not errors: the end of data, EAGAIN on a non-blocking descriptor, and a
// process already gone (ESRCH) while stopping it are reported as results, never as a SysError.

#include <string>

namespace velmora {

struct SysError {
  int code = 0;            // errno; 0: no error
  const char* call = "";   // the failing call, e.g. "pipe2"

  explicit operator bool() const { return code != 0; }
  // "pipe2: Too many open files"
  std::string message() const;
};

// The error the named call has just left in errno; call it before anything else can change errno.
SysError lastSysError(const char* call) noexcept;
// An error number that a call returned instead of setting errno (posix_spawn, for one).
inline SysError sysError(const char* call, int code) noexcept { return {code, call}; }

}  // namespace velmora
