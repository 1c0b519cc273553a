#include "platform/UiLoop.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {

void UiLoop::assertUiThread(std::source_location where) const {
  if (isUiThread()) return;
  // A UI-only method entered from another thread would race with the loop; stop before it does.
  std::fprintf(stderr, "%s:%u: %s called outside the user-interface thread\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name());
  std::fflush(stderr);
  std::abort();
}

std::unique_ptr<LoopWatch> UiLoop::watchInput(int /*descriptor*/, std::function<void()> /*onInput*/) { return nullptr; }

}  // namespace velmora
