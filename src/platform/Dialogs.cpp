#include "platform/Dialogs.h"

#include <cstdlib>
#include <cstring>

namespace velmora {

bool autoCloseBoxesRequested() {
  const char* value = std::getenv("VELMORA_AUTOCLOSE_BOXES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string escapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

}  // namespace velmora
