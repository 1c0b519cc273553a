#pragma once
// A program a test starts itself: its arguments, extra environment variables, and optionally its
// standard output or standard error on a pipe. The destructor kills it by its id and reaps it.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

struct ChildOptions {
  enum class Capture { kNone, kStdout, kStderr };
  Capture capture = Capture::kNone;
  std::map<std::string, std::string> extraEnv;  // added to (or replacing in) the test's environment
};

class ChildProcess {
 public:
  // Starts path with the given arguments (argv[0] is path). Throws std::runtime_error when it
  // cannot be started.
  ChildProcess(const std::string& path, const std::vector<std::string>& args = {}, ChildOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of the captured stream; none on time-out or end of output.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Reads lines until one equals `line`; false on time-out or end of output.
  bool waitForLine(const std::string& line, std::chrono::milliseconds timeout);
  // Reads until everything captured so far contains `text`; false on time-out or end of output.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Everything captured so far (also what readLine has handed out).
  const std::string& output() const { return output_; }

  bool running();
  // Reaps the child if it ends within the time-out; true when it has ended.
  bool waitForExit(std::chrono::milliseconds timeout);
  // The exit code once it ended within the time-out; -1 on time-out or death by a signal.
  int exitCodeWithin(std::chrono::milliseconds timeout);
  // Sends a signal if it still runs.
  void signal(int sig);
  void kill();

 private:
  bool readSome(int timeoutMs);

  pid_t pid_ = -1;
  int fd_ = -1;
  bool eof_ = false;
  bool reaped_ = false;
  int status_ = 0;
  std::string output_;
  std::size_t lineStart_ = 0;  // where readLine goes on in output_
};

}  // namespace velmora::test
