#include "platform/SystemProfile.h"

namespace velmora {

// Linux has no profile functions; the client's own INI reader and writer stand in.
SystemProfile* systemProfileFunctions() { return nullptr; }

}  // namespace velmora
