#pragma once
// Runs one program as a child of the helper, without a shell, with a minimal environment, and
// waits for it within a time limit: what it printed (stdout and stderr together) and how it ended.

#include <chrono>
#include <string>
#include <vector>

namespace velmora::helper {

// The environment every child of the helper gets.
std::vector<std::string> minimalEnvironment();

// A program name without '/' is looked up in the system directories only.
std::string findSystemProgram(const std::string& name);

struct CommandResult {
  int status = -1;     // exit code; 128 + signal when killed; -1 when it could not start
  int startError = 0;  // errno when it could not start
  bool timedOut = false;
  std::string output;
};

// `input` is written to its standard input (then closed). A child still running at the limit is
// killed with SIGKILL.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds limit);

// "dhclient -r: status 0" and the output, for logs.
std::string describe(const std::vector<std::string>& argv, const CommandResult& result);

}  // namespace velmora::helper
