#pragma once
// Shell for tests: records each request instead of starting anything.

#include <vector>

#include "platform/Shell.h"

namespace velmora::test {

class RecordingShell final : public Shell {
 public:
  void execute(const ShellRequest& request) override { requests.push_back(request); }
  std::vector<ShellRequest> requests;
};

}  // namespace velmora::test
