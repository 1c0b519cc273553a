#pragma once
// The one owner of an OS descriptor: closes it in the destructor, move-only. Descriptors are
// made close-on-exec where they are made (makePipe, the socket functions, eventfd), because the
// client starts programs while other threads hold descriptors.

#include "platform/SystemError.h"
#include "platform/UniqueResource.h"

namespace velmora {

struct FdTraits {
  using Value = int;
  static constexpr int none() { return -1; }
  static constexpr bool valid(int fd) { return fd >= 0; }
  // close() on POSIX, closesocket() on Windows (where our descriptors are sockets).
  static void close(int fd) noexcept;
};

using UniqueFd = UniqueResource<FdTraits>;

// The two ends of a pipe, each with its owner.
struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

// A pipe whose ends are both close-on-exec. On failure both ends are invalid and `error` names
// pipe2 (EMFILE and ENFILE are the ones worth telling the user about).
Pipe makePipe(SysError& error);

}  // namespace velmora
