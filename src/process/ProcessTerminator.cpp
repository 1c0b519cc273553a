#include "process/ProcessTerminator.h"

#include "base/Ascii.h"
#include "platform/ProcessTable.h"

namespace velmora {

namespace {

// The kernel keeps at most this many characters of a process's short name.
constexpr std::size_t kCommLength = 15;

bool entryMatches(const ProcessEntry& entry, std::string_view exeName) {
  if (exeName.empty()) return false;
  if (exeFieldMatches(entry.argv0, exeName)) return true;
  if (exeFieldMatches(entry.exePath, exeName)) return true;
  // A script runs under its interpreter's argv[0] and file; only its short name carries its own
  // name, cut to 15 characters for longer names.
  if (entry.comm.size() == kCommLength && exeName.size() > kCommLength)
    return equalsIgnoringAsciiCase(entry.comm, exeName.substr(0, kCommLength));
  return equalsIgnoringAsciiCase(entry.comm, exeName);
}

}  // namespace

bool exeFieldMatches(std::string_view field, std::string_view exeName) {
  if (field.empty()) return false;
  auto cut = field.find_last_of("\\/:");
  std::string_view fileName = cut == std::string_view::npos ? field : field.substr(cut + 1);
  return equalsIgnoringAsciiCase(fileName, exeName) || equalsIgnoringAsciiCase(field, exeName);
}

std::int32_t TerminateProcessesByName(std::string_view ExeName) {  // NOLINT(readability-identifier-naming)
  std::int32_t result = 0;
  for (const ProcessEntry& entry : snapshotProcesses()) {
    if (!entryMatches(entry, ExeName)) continue;
    result = killProcess(entry.pid) ? 1 : 0;
  }
  return result;
}

}  // namespace velmora
