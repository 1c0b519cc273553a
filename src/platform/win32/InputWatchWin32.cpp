#include "platform/InputWatch.h"

namespace velmora {

// The Windows loop is driven by its window messages; nothing here watches a descriptor.
std::unique_ptr<LoopWatch> makeThreadedInputWatch(UiLoop& /*loop*/, int /*descriptor*/, std::function<void()> /*onInput*/) {
  return nullptr;
}

}  // namespace velmora
