#pragma once
// What the window tests need to drive the real client on a private X server and look at it from
// outside: started programs, the server itself, the window's caption, where the Connect button
// and the lamp sit, and the colour of the lamp in a screenshot.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

constexpr const char* kCaption = "Velmora -  Version 1.0.20";
// Where the window puts its controls, in client coordinates.
constexpr int kConnectX = 94 + 85 / 2;
constexpr int kConnectY = 304 + 26 / 2;
constexpr int kLampX = 84;
constexpr int kLampY = 334;
constexpr int kLampSize = 15;

// A program started in a session of its own, in `dir` when one is given, with stdin from
// /dev/null and stdout and stderr in the file `output`; `passFd` (when not -1) becomes its
// descriptor 9. Ended with SIGTERM (SIGKILL after 3 s) and reaped when it goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& dir,
        const std::string& output, int passFd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }  // -1 when it could not start
  // True once the child has ended (reaped); its wait status is in status().
  bool waitExit(std::chrono::milliseconds timeout);
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

// Starts Xvfb on a free display, its output in `log`; returns the display (":N"), or "" when the
// server gave no number within 10 s.
std::string startXvfb(const std::string& log, std::unique_ptr<Child>& xvfb);

// What `command` writes on its standard output when run by the shell ("" when it cannot start).
std::string commandOutput(const std::string& command);

// True when every pixel inside the lamp's frame in the screenshot `shot` has the colour.
bool lampIs(const std::string& shot, int r, int g, int b);

}  // namespace velmora::test
