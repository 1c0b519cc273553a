#pragma once
// Processes the tests start themselves: a helper that opens X windows, or any program under a
// name of the test's choice. Each is killed by its id and reaped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

class ChildProcess {
 public:
  // Starts path with the given arguments (argv[0] is path).
  ChildProcess(const std::string& path, const std::vector<std::string>& args, bool captureStdout = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of the child's standard output; none on time-out or end of output.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Waits for a line on the child's standard output; false on time-out or end of output.
  bool waitForLine(const std::string& line, std::chrono::milliseconds timeout);
  // Reaps the child if it ends within the time-out; true when it has ended.
  bool waitForExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::string buffered_;
};

// vel_x_window with the given arguments, once its windows exist.
class XWindow {
 public:
  explicit XWindow(const std::vector<std::string>& args);
  bool ready() const { return ready_; }

 private:
  ChildProcess process_;
  bool ready_ = false;
};

}  // namespace velmora::test
