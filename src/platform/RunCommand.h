#pragma once
// Runs one program as a child, without a shell, in a session of its own, and waits for it within
// a time limit: what it printed (stdout and stderr together) and how it ended. For the helper's
// commands and the kill switch's address commands, whose output goes into logs.
//
// Thread: any; each call owns its child and pipes.

#include <chrono>
#include <string>
#include <vector>

namespace velmora {

// The environment every child of the privileged helper gets.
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
// killed with SIGKILL. `environment` null: the caller's own; else exactly these entries.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds limit, const std::vector<std::string>* environment = nullptr);

// "dhclient -r: status 0" and the output, for logs.
std::string describe(const std::vector<std::string>& argv, const CommandResult& result);

}  // namespace velmora
