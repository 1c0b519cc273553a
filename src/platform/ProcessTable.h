#pragma once
// A snapshot of the caller's own running processes and the means to end one of them safely.
//
// Thread: any. Actionable errors: none; a process that vanished or may not be inspected is left
// out of the snapshot, and one that may not be killed, or that is no longer the process the
// snapshot saw, reports false.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace velmora {

struct ProcessEntry {
  int pid = 0;
  std::string argv0;                   // the name the process was started under (its first argument)
  std::vector<std::string> arguments;  // its second and third arguments, where a script's path stands
  std::string comm;                    // the kernel's short name (at most 15 characters)
  std::string exePath;                 // the file the process runs, when it may be read
  UniqueFd pidfd;                      // names this very process even after its id is given to another
};

// The first NUL-terminated field of a /proc/PID/cmdline text.
std::string parseArgv0(std::string_view cmdline);
// The first `count` NUL-terminated fields of a /proc/PID/cmdline text (fewer when it has fewer).
std::vector<std::string> parseCmdlineFields(std::string_view cmdline, std::size_t count);
// The state letter of a /proc/PID/stat text (after the name in parentheses), or 0.
char parseStatState(std::string_view stat);
// The kernel's flags word of a /proc/PID/stat text (its ninth field), or 0.
unsigned long parseStatFlags(std::string_view stat);
// The real and effective user ids of a /proc/PID/status text (its "Uid:" line), if well formed.
std::optional<std::array<unsigned long, 2>> parseStatusUids(std::string_view status);

// Every running process of the caller's own user (its real and effective user ids are the
// caller's effective one) but the caller, kernel threads and zombies, each with a pidfd taken
// before its fields were read and checked to be alive after.
std::vector<ProcessEntry> snapshotProcesses();

// Sends SIGKILL to the process of the entry through its pidfd, after reading its fields again and
// confirming that it is still alive, still of the caller's user and still `matches`; true when
// the signal was sent. A process that exited since the snapshot is never confused with a new one
// that took its id.
bool killProcess(const ProcessEntry& entry, const std::function<bool(const ProcessEntry&)>& matches) noexcept;

}  // namespace velmora
