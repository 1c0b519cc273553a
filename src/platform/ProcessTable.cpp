#include "platform/ProcessTable.h"

namespace velmora {

std::string parseArgv0(std::string_view cmdline) {
  auto nul = cmdline.find('\0');
  return std::string(cmdline.substr(0, nul));
}

char parseStatState(std::string_view stat) {
  // The name may itself hold ") ", so the last parenthesis ends it.
  auto close = stat.rfind(')');
  if (close == std::string_view::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

}  // namespace velmora
