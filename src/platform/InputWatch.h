#pragma once
// A watch of a descriptor for a loop that cannot wait on one itself (our own EventLoop sleeps on a
// condition variable): a thread of the watch's own waits for input while it is armed and posts
// the handler to the loop. Null where the system has no such wait, or no thread can be made.

#include <functional>
#include <memory>

#include "platform/UiLoop.h"

namespace velmora {

std::unique_ptr<LoopWatch> makeThreadedInputWatch(UiLoop& loop, int descriptor, std::function<void()> onInput);

}  // namespace velmora
