#pragma once
// The one owner of an OS descriptor: closes it in the destructor, move-only. Descriptors are
// made close-on-exec where they are made (makePipe, the socket functions, eventfd), because the
// client starts programs while other threads hold descriptors.

#include <utility>

#include "platform/SystemError.h"

namespace velmora {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// The two ends of a pipe, each with its owner.
struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

// A pipe whose ends are both close-on-exec. On failure both ends are invalid and `error` names
// pipe2 (EMFILE and ENFILE are the ones worth telling the user about).
Pipe makePipe(SysError& error);

}  // namespace velmora
