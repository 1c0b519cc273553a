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

unsigned long parseStatFlags(std::string_view stat) {
  auto close = stat.rfind(')');
  if (close == std::string_view::npos) return 0;
  std::string_view rest = stat.substr(close + 1);
  // Fields 3 to 8 follow the name; the flags are the sixth blank-separated word after it.
  for (int field = 3; field <= 9; ++field) {
    auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    rest.remove_prefix(start);
    auto end = rest.find(' ');
    if (field == 9) {
      unsigned long value = 0;
      for (char c : rest.substr(0, end)) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned long>(c - '0');
      }
      return value;
    }
    if (end == std::string_view::npos) return 0;
    rest.remove_prefix(end);
  }
  return 0;
}

}  // namespace velmora
