/*
 * Reads the switch for self-answering boxes and turns each CR and LF into two visible characters,
 * so a two-line text logs as one line.
 */
#include "platform/Dialogs.h"

#include "base/Environment.h"

namespace velmora {

bool autoCloseBoxesRequested() { return environmentSwitchOn("VELMORA_AUTOCLOSE_BOXES"); }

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
