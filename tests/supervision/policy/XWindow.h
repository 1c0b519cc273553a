#pragma once
// vel_x_window with the given arguments, once its windows exist; killed and reaped when it goes.

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace velmora::test {

class XWindow {
 public:
  explicit XWindow(const std::vector<std::string>& args)
      : process_(VEL_X_WINDOW, args, ChildOptions{ChildOptions::Capture::kStdout, {}}),
        ready_(process_.waitForLine("ready", std::chrono::seconds(10))) {}
  bool ready() const { return ready_; }

 private:
  ChildProcess process_;
  bool ready_ = false;
};

}  // namespace velmora::test
