#include "process/ProcessTerminator.h"

#include "base/Ascii.h"
#include "platform/ProcessTable.h"

namespace velmora {

namespace {

// The kernel keeps at most this many characters of a process's short name.
constexpr std::size_t kCommLength = 15;

bool commShortlists(std::string_view comm, std::string_view exeName) {
  if (comm.size() == kCommLength && exeName.size() > kCommLength)
    return equalsIgnoringAsciiCase(comm, exeName.substr(0, kCommLength));
  return equalsIgnoringAsciiCase(comm, exeName);
}

bool entryMatches(const ProcessEntry& entry, std::string_view exeName) {
  if (exeName.empty()) return false;
  if (exeFieldMatches(entry.argv0, exeName)) return true;
  if (exeFieldMatches(entry.exePath, exeName)) return true;
  // A script runs under its interpreter's argv[0] and file, and the kernel hands the interpreter
  // the script's path as its next argument (after one optional interpreter argument). The short
  // name carries the script's name too, but cut and settable by any program, so it only picks
  // the processes whose arguments are looked at.
  if (!commShortlists(entry.comm, exeName)) return false;
  for (const std::string& argument : entry.arguments)
    if (exeFieldMatches(argument, exeName)) return true;
  return false;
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
    result = killProcess(entry, [ExeName](const ProcessEntry& now) { return entryMatches(now, ExeName); }) ? 1 : 0;
  }
  return result;
}

}  // namespace velmora
