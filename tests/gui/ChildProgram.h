#pragma once
// A program started by a test with extra environment variables, its stderr on a pipe.
// The destructor kills and reaps it if it still runs.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {

class ChildProgram {
 public:
  ChildProgram(const std::string& path, const std::map<std::string, std::string>& extraEnv,
               const std::vector<std::string>& args = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // Reads stderr until it contains text or the time-out passes; returns whether it does.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Waits for the end; returns the exit code, or -1 on time-out or death by a signal.
  int waitForExit(std::chrono::milliseconds timeout);
  bool running();
  void kill();
  // Sends a signal if it still runs.
  void signal(int sig);
  const std::string& output() const { return output_; }

 private:
  bool readSome(int timeoutMs);

  pid_t pid_ = -1;
  int stderrFd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string output_;
};

}  // namespace velmora::test
