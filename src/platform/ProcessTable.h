#pragma once
// A snapshot of the running processes and the means to end one.
//
// Thread: any. Actionable errors: none; a process that vanished or may not be inspected shows
// with empty fields, and one that may not be killed reports false.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct ProcessEntry {
  int pid = 0;
  std::string argv0;     // the name the process was started under (its first argument)
  std::string comm;      // the kernel's short name (at most 15 characters)
  std::string exePath;   // the file the process runs, when it may be read
};

// The first NUL-terminated field of a /proc/PID/cmdline text.
std::string parseArgv0(std::string_view cmdline);
// The state letter of a /proc/PID/stat text (after the name in parentheses), or 0.
char parseStatState(std::string_view stat);
// The kernel's flags word of a /proc/PID/stat text (its ninth field), or 0.
unsigned long parseStatFlags(std::string_view stat);

// Every running process but the caller, kernel threads and zombies.
std::vector<ProcessEntry> snapshotProcesses();

// Sends SIGKILL to the process; true when it was sent.
bool killProcess(int pid) noexcept;

}  // namespace velmora
