#pragma once
// The on/off switches that scripts and tests set in the environment (VELMORA_AUTOCLOSE_BOXES=1,
// ...): a switch is on when its variable reads exactly "1".

#include <cstdlib>
#include <cstring>

namespace velmora {

inline bool environmentSwitchOn(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace velmora
