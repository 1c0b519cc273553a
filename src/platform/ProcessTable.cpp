/*
 * Parses /proc/PID texts for the process snapshot: cmdline fields split at NUL bytes, the real and
 * effective ids from the status Uid line, and the state and flags of stat, read after the last
 * closing parenthesis. Malformed input gives an empty result, nullopt or 0 rather than an error.
 */
#include "platform/ProcessTable.h"

namespace velmora {

// With no NUL the whole text is taken, because substr with npos keeps everything up to the end.
std::string parseArgv0(std::string_view cmdline) {
  auto nul = cmdline.find('\0');
  return std::string(cmdline.substr(0, nul));
}

std::vector<std::string> parseCmdlineFields(std::string_view cmdline, std::size_t count) {
  std::vector<std::string> fields;
  while (!cmdline.empty() && fields.size() < count) {
    auto nul = cmdline.find('\0');
    fields.emplace_back(cmdline.substr(0, nul));
    if (nul == std::string_view::npos) break;
    cmdline.remove_prefix(nul + 1);
  }
  return fields;
}

std::optional<std::array<unsigned long, 2>> parseStatusUids(std::string_view status) {
  // "Uid:" then the real, effective, saved and file-system ids, separated by tabs.
  std::size_t at = status.rfind("\nUid:");
  // The search includes the newline before Uid: so the word inside another line never matches;
  // only the first line has no newline, so it is checked on its own.
  if (at != std::string_view::npos) {
    ++at;
  } else if (status.starts_with("Uid:")) {
    at = 0;
  } else {
    return std::nullopt;
  }
  std::string_view line = status.substr(at + 4);
  line = line.substr(0, line.find('\n'));
  std::array<unsigned long, 2> ids{};
  // Only the first two ids are read, real and effective; the saved and file-system ids are
  // skipped.
  for (unsigned long& id : ids) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    line.remove_prefix(start);
    auto end = line.find_first_of(" \t");
    std::string_view digits = line.substr(0, end);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    id = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      id = id * 10 + static_cast<unsigned long>(c - '0');
    }
    line.remove_prefix(digits.size());
  }
  return ids;
}

char parseStatState(std::string_view stat) {
  // The name may itself hold ") ", so the last parenthesis ends it.
  auto close = stat.rfind(')');
  // A blank and a letter must follow the parenthesis: "1 (sh) S" gives 'S'.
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
    // Words are counted from field 3, the state, so field 9 is the seventh word after the name: "1
    // (a) S 0 1 1 0 -1 4194560" gives 4194560.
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
