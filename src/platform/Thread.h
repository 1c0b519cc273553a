#pragma once
// A joinable system thread whose stack size the caller chooses. The body runs with SIGPIPE (or
// its platform's equivalent) held back, so a transfer to a closed peer reports an error instead of
// ending the process. The owner joins it; destroying a started thread that was not joined joins it.
//
// Errors: start() raises std::system_error when the system cannot make another thread.

#include <cstddef>
#include <functional>
#include <memory>

#include "base/Uncopyable.h"

namespace velmora {

class PlatformThread : private Uncopyable {
 public:
  PlatformThread();
  ~PlatformThread() override;

  // stackBytes 0: the system's default size.
  void start(std::function<void()> body, std::size_t stackBytes);
  bool joinable() const;
  // Never from the thread itself.
  void join();
  // True when called on this thread.
  bool isCurrent() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velmora
