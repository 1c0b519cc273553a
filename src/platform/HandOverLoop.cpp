/*
 * Routes tasks to the UI thread: run directly when already on it, otherwise queued as HandOver
 * objects through enqueue.
 */
#include "platform/HandOverLoop.h"

namespace velmora {

bool HandOverLoop::invokeAndWait(std::function<void()> fn) {
  if (isUiThread()) {
    fn();
    return true;
  }
  auto state = std::make_shared<HandOverState>();
  if (!enqueue(std::make_unique<HandOver>(std::move(fn), state))) return false;
  return state->wait();
}

// post passes no state, so no caller waits for the task.
void HandOverLoop::post(std::function<void()> fn) { enqueue(std::make_unique<HandOver>(std::move(fn), nullptr)); }

}  // namespace velmora
